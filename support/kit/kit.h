// The widget kit: a themed look for Tk 8.6 in a light and a dark appearance,
// with rounded cards, fields, buttons, segmented buttons, chips, sliders,
// scrollable frames, text boxes and modal dialogs.
//
// Each appearance is a ttk theme of its own ("kitlight", "kitdark") derived
// from clam, built the first time it is used. Rounded shapes are opaque
// anti-aliased images computed here and blended onto the colour they sit on,
// which is why every widget is told its surface: the window or a card.
// Switching appearance is a theme switch plus recolouring the classic Tk
// widgets (text, canvas, toplevel), which themes do not reach.
//
// Sizes are in kit units: pixels at 96 dpi, scaled with the display.
// UI thread only. The kit knows nothing of the programs that use it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/kit/palette.h"
#include "support/kit/raster.h"
#include "support/kit/system_appearance.h"
#include "support/kit/window_fit.h"
#include "support/tk/tk.h"

namespace kit {

class ScrollArea;
class Flow;
class Stack;

// What a widget sits on; its rounded corners are blended onto that colour.
enum class Surface { kWindow, kCard };

struct ButtonLook {
  int width = 0;    // minimum width; 0: the text's own width
  int height = 0;   // minimum height; 0: the kit's default
  Colour fill{};    // empty: the kit's button colour; "transparent": the surface
  Colour hover{};   // empty: the kit's hover colour
  Colour border{};  // empty: the kit's button border
  int border_width = 1;
  Colour text{};       // empty: the kit's text colour
  std::string font{};  // a font name; empty: the kit's default font
  bool operator==(const ButtonLook&) const = default;
};

struct LabelLook {
  std::string font{};  // a font name; empty: the kit's default font
  Colour text{};       // empty: the kit's text colour
  int wraplength = 0;
  std::string justify{};  // "left", "center", "right"; empty: Tk's default
};

// A text box: `frame` is what the caller places, `text` the Tk text widget.
struct TextBox {
  std::string frame;
  std::string text;
};

// A scrollable frame: `frame` to place, `inner` to fill with rows.
struct ScrollFrame {
  std::string frame;
  std::string inner;
};

// One widget of a flow row, and its gap from the widget before it on the
// same line, in kit units.
struct FlowItem {
  std::string widget;
  int gap = 0;
};

struct ComboOptions {
  std::vector<std::string> values{};
  int width = 0;  // kit units; 0: as wide as its place
  bool readonly = true;
  Surface on = Surface::kCard;
  std::function<void()> on_select{};  // runs when an entry is chosen
};

struct SegmentedOptions {
  std::vector<std::string> values{};
  std::string initial{};  // the value shown as chosen at first
  Surface on = Surface::kCard;
  std::function<void(const std::string&)> on_change{};  // gets the chosen value
};

struct EntryOptions {
  std::string placeholder{};  // grey text while the entry is empty and unfocused
  int width = 0;              // kit units; 0: as wide as its place
  Surface on = Surface::kCard;
};

struct TextBoxOptions {
  std::string font{};         // a font name; empty: Tk's fixed-width font
  std::string wrap = "word";  // Tk's -wrap: "word", "char" or "none"
  int height = 0;             // kit units; 0: as high as its place
  Surface on = Surface::kCard;
};

struct FlowOptions {
  Surface on = Surface::kCard;
  int line_gap = 0;  // between lines, kit units
  // The items are cells of one width (the widest one's) that stretch to
  // fill each line, as many a line as fit, each followed by its gap.
  bool uniform = false;
};

struct SliderOptions {
  double from = 0;
  double to = 1;
  int steps = 0;  // > 0: snaps to that many steps
  Surface on = Surface::kCard;
  std::function<void(double)> on_change{};  // gets every new value
};

struct ChipLook {
  Colour fill{};
  Colour text{};    // empty: the kit's text colour
  int radius = 10;  // kit units; 10: a pill at the usual height
};

struct DialogOptions {
  bool resizable = false;
  Size size{};  // kit units; 0: as large as its content asks
};

class Kit {
 public:
  // Sets up fonts and the drop-down options; applies no appearance yet.
  Kit(tk::Interp& interp, std::unique_ptr<SystemAppearance> system);
  ~Kit();
  Kit(const Kit&) = delete;
  Kit& operator=(const Kit&) = delete;

  tk::Interp& interp() { return interp_; }

  // Appearance. set_mode applies at once; with kSystem the kit follows the
  // system's setting, also when it changes later.
  void set_mode(AppearanceMode mode);
  AppearanceMode mode() const { return mode_; }
  Appearance appearance() const { return appearance_; }
  const Palette& colours() const { return palette(appearance_); }
  // The drop-down lists of every combo box; takes effect from the next
  // appearance applied (call it before set_mode).
  void set_dropdown_colours(const DropdownColours& colours);
  // Called after every appearance change.
  void on_appearance_changed(std::function<void()> fn) {
    appearance_listeners_.push_back(std::move(fn));
  }

  // Display scaling: a kit unit in pixels, and a length in pixels.
  double scale() const { return scale_; }
  int px(double units) const;
  // Padding for pack and grid options, from kit units: "6", or "6 0" as
  // (before, after). 0 stays 0.
  std::string pad(double units) const;
  std::string pad(double before, double after) const;
  // A line `units` wide in whole pixels (at least one; none for 0).
  double line(double units) const;

  // A named font of the first installed family of `families` (else the
  // kit's UI family), `size` kit units high; created once per name.
  std::string font(const std::string& name, const std::vector<std::string>& families, int size,
                   bool bold = false);
  // Whether a font family is installed.
  bool has_family(const std::string& family);
  // The UI and monospace families the kit picked for this machine.
  const std::string& ui_family() const { return ui_family_; }
  const std::string& mono_family() const { return mono_family_; }

  // --- widgets; each creates the widget at `path` ------------------------
  // A frame without a look of its own, on a surface.
  void frame(const std::string& path, Surface on);
  // A frame that paints nothing, for one whose children always cover all
  // of it. As a window appears, the X server paints its background before
  // its children are mapped, and Tk paints it again: at twice the scale a
  // frame the size of a column costs milliseconds for pixels nobody sees.
  void covered_frame(const std::string& path);
  // A rounded card with a 1 px border, on the window.
  void card(const std::string& path);
  void label(const std::string& path, const std::string& text, Surface on,
             const LabelLook& look = {});
  // A label showing a global Tcl variable's text live.
  void label_var(const std::string& path, const std::string& variable, Surface on,
                 const LabelLook& look = {});
  void button(const std::string& path, const std::string& text, Surface on, const ButtonLook& look,
              std::function<void()> command);
  // Puts `text` on the button `path`, shortened with "…" where whole it
  // would make the button wider than it is without text (its look's width,
  // or the theme's least): a long name never widens its row.
  void fit_button_text(const std::string& path, const std::string& text);
  // A row of mutually exclusive choices.
  void segmented(const std::string& path, const SegmentedOptions& options);
  // Shows `value` as chosen (none when it is not among the values).
  void set_segment(const std::string& path, const std::string& value);
  std::string segment(const std::string& path);
  // A combo box. Read-only ones only offer their values.
  void combo(const std::string& path, const ComboOptions& options);
  void set_values(const std::string& combo, const std::vector<std::string>& values);
  // An entry, with its placeholder text if it has one.
  void entry(const std::string& path, const EntryOptions& options);
  // A text box with a vertical scroll bar.
  TextBox text_box(const std::string& path, const TextBoxOptions& options);
  // Fixes a text box's colours for both appearances (instead of the kit's).
  void fix_text_colours(const TextBox& box, const Colour& background, const Colour& text);
  ScrollFrame scrollable(const std::string& path, int height, Surface on);
  // An area whose content (`inner`, to fill with a grid or pack) takes the
  // whole area while it fits, and otherwise keeps the size it asks for and
  // scrolls, with scroll bars only in the directions that need them. So a
  // small window or a high display scale never squeezes or hides a control.
  ScrollFrame scroll_area(const std::string& path, Surface on);
  // Adds `widget` (a card) under those already stacked in `column`, the
  // content of a scroll area: `gap` units below the one before it, as wide
  // as the column; a `weight` above 0 gives it that share of the column's
  // spare height. The items, the gaps between them and a filler under the
  // last one (the spare height while no item takes it) cover the column,
  // which then paints nothing of its own: as the window appears, the X
  // server would first paint the whole column, before its cards are mapped.
  void stack(const std::string& column, const std::string& widget, int weight, int gap);
  // Lays out `items` (children of the frame `path`) like words of a line of
  // text: as many side by side as the visible width of the scroll area
  // around `path` holds, the rest on lines below. It lays them out again
  // whenever that width or an item's size changes.
  void flow(const std::string& path, std::vector<FlowItem> items, const FlowOptions& options);
  // A horizontal slider.
  void slider(const std::string& path, const SliderOptions& options);
  // A rounded chip label; its colours can change later.
  void chip(const std::string& path, const std::string& text, Surface on, const ChipLook& look);
  void set_chip_colours(const std::string& path, const Colour& fill, const Colour& text_colour);
  // A modal dialog owned by `parent`, not yet shown: fill it, then show it.
  void dialog(const std::string& path, const std::string& parent, const std::string& title,
              const DialogOptions& options = {});
  // Return presses `default_button`, Escape presses `cancel_button` (or
  // closes the dialog when there is none), from anywhere in the dialog.
  void dialog_keys(const std::string& path, const std::string& default_button,
                   const std::string& cancel_button = {});
  // Centres the dialog over its parent, kept whole on the parent's monitor,
  // shows it and takes the input grab, at once and again 150 ms later (a
  // window manager may not have mapped it at once, and a grab on an
  // unmapped window fails).
  void show_dialog(const std::string& path, const std::string& parent);

  // A Tcl command calling `fn`, alive as long as the widget `owner`.
  std::string callback(const std::string& owner,
                       std::function<void(const std::vector<std::string>&)> fn);
  // Runs `fn` now and after every appearance change, while `owner` exists.
  void on_recolour(const std::string& owner, std::function<void(Appearance)> fn);

  // The Tk image that draws the kit's image `name` in that appearance (for
  // tests): images with the same pixels share one.
  std::string image_of(Appearance a, const std::string& name) const;
  // The ttk style a button of this look uses on that surface (for tests).
  std::string button_style(Surface on, const ButtonLook& look);

 private:
  struct StyleDef;
  void apply(Appearance a);
  void build_theme(Appearance a);
  void define_style(const std::string& key, std::function<void(Appearance)> build);
  void defer_input_methods();
  // Shows a scroll canvas's embedded window once the canvas is on screen.
  void show_on_first_map(const std::string& canvas, const std::string& item);
  void in_theme(Appearance a, const std::vector<std::string>& command);
  std::string image(Appearance a, const std::string& name, const Pixels& pixels);
  // The same for a shape that `recipe` names fully (its kind, sizes and
  // colours): looks of every width share their corners, so each recipe is
  // drawn once and its image serves every look that asks for it again.
  std::string shape_image(Appearance a, const std::string& name, const std::string& recipe,
                          const std::function<Pixels()>& draw);
  // The ttk layout of a large rounded panel: four edge strips cut from
  // `shapes` over the style's -background, each a (2r+3)-pixel square rounded rectangle
  // of radius r (the first for the normal state, then one per state).
  std::vector<std::string> panel_layout(Appearance a, const std::string& id, int r,
                                        const std::vector<std::pair<std::string, Pixels>>& shapes);
  Rgb rgb(const std::string& colour);
  std::string resolve(const Colour& c, Appearance a, Surface on, const std::string& fallback);
  const std::string& surface_colour(Appearance a, Surface on) const;
  std::string chip_style(const Colour& fill, const Colour& text, Surface on, int radius);
  std::string label_style(Surface on, const Colour& text);
  std::string field_style(const std::string& base, Surface on, int width);
  void recolour_classic();
  // Hands the filling of the window, of every plain frame and of the
  // self-filling widgets to Tk alone, from the event loop's next idle
  // moment: after the configures that follow a frame's creation, which give
  // the fill back to the X server, and before the window first appears.
  void leave_fills_to_tk();
  void colour_dropdown(const std::string& list);
  // What the kit keeps for a widget goes when the widget does: `widget` is
  // watched for its <Destroy>, which hands its commands, flow, chip shape
  // and recolouring to forget().
  void watch_destroy(const std::string& widget);
  void forget(const std::string& widget);
  // The visible width of the scroll area around `path`, less the margins
  // `path` keeps from it; 0 outside an area or before it is laid out.
  int visible_width(const std::string& path);
  // Kept until the event loop's next turn: what a destroyed widget's own
  // command still runs in may belong to it.
  template <typename T>
  void bury(std::unique_ptr<T> dead) {
    dead_layouts_.push_back(std::shared_ptr<void>(std::move(dead)));
  }

  tk::Interp& interp_;
  std::unique_ptr<SystemAppearance> system_;
  AppearanceMode mode_ = AppearanceMode::kSystem;
  Appearance appearance_ = Appearance::kLight;
  std::optional<Appearance> in_use_;  // the ttk theme in use now
  bool applied_ = false;
  double scale_ = 1.0;
  std::string ui_family_;
  std::string mono_family_;
  std::optional<std::vector<std::string>> families_;
  DropdownColours dropdown_;
  std::map<std::string, Rgb> rgb_cache_;
  // The kit's images by a hash of their pixels, and each image name a look
  // asked for with the Tk image that serves it.
  std::multimap<std::uint64_t, std::string> images_by_content_;
  std::map<std::string, std::string> image_names_;
  std::map<std::string, std::string> shape_images_;  // recipe -> the image that shows it
  std::vector<Appearance> built_;
  std::map<std::string, std::string> styles_;  // key -> style name
  std::vector<std::function<void(Appearance)>> style_builders_;
  std::map<std::string, std::vector<tk::Command>> commands_;  // owner -> its commands
  std::multimap<std::string, std::function<void(Appearance)>> recolour_;
  // Classic frames the kit made, with the surface whose colour they show.
  std::map<std::string, Surface> plain_frames_;
  // Other classic widgets that fill all of their window themselves (text
  // boxes, canvases), handed their fill with the plain frames.
  std::set<std::string> self_filling_;
  std::vector<std::function<void()>> appearance_listeners_;
  std::vector<tk::Command> global_commands_;
  tk::Command forget_command_;     // what the <Destroy> bindings call
  std::set<std::string> watched_;  // widgets with the <Destroy> binding
  // What forget() took, freed from the event loop a moment later: the
  // destroyed widget's own command may be the one running right now.
  std::vector<std::vector<tk::Command>> dead_commands_;
  std::vector<std::shared_ptr<void>> dead_layouts_;
  std::vector<std::function<void(Appearance)>> dead_recolours_;
  tk::Timer free_dead_;
  tk::Timer input_methods_on_;
  tk::Timer fills_to_tk_;
  std::vector<tk::Timer> grab_timers_;
  // The layouts, each by its widget and freed with it.
  std::map<std::string, std::unique_ptr<ScrollArea>> scroll_areas_;
  std::map<std::string, std::unique_ptr<Flow>> flows_;
  std::map<std::string, std::unique_ptr<Stack>> stacks_;  // by the column
  std::map<std::string, Size> dialog_sizes_;  // dialog -> the size it was given, in pixels
  struct ChipShape {
    Surface on;
    int radius;
  };
  std::map<std::string, ChipShape> chips_;  // chip -> what its style is drawn for
};

}  // namespace kit
