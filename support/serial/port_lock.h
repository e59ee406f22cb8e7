// Keeping an open terminal to this process alone (POSIX). Private to the
// serial support.
//
// Linux, unlike Windows, lets any number of programs open the same serial
// port, and two programs reading one RS485 line take each other's reply
// bytes. Two locks stop that: an advisory flock on the open file, which every
// copy of our programs takes (root included), and TIOCEXCL, which makes the
// kernel refuse any further open of the terminal with EBUSY (except to root),
// so other programs are kept out too.
#pragma once

#include <string>

#include "support/serial/serial_port.h"

namespace serial {

// The error for a port that another program holds.
SerialError busy_error(const std::string& name);

// The error for opening `name` as the system reported it in errno: EBUSY
// (another program set TIOCEXCL) is busy_error, anything else "name: reason".
SerialError open_error(const std::string& name);

// Takes the flock on `fd`; throws busy_error(name) when another open file of
// the port holds it. Closing `fd` gives the lock up.
void lock_port(int fd, const std::string& name);

// Sets TIOCEXCL on the terminal open on `fd`: from now on nobody else (not
// even this process) can open it. Only the holder of the lock does this.
void keep_others_out(int fd);

// Clears TIOCEXCL; call it before closing. The kernel keeps the mark as long
// as anyone has the terminal open (our board simulator keeps its own end
// open), so without this the port would stay refused after we let it go.
void let_others_in(int fd);

}  // namespace serial
