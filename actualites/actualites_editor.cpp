/*
 * Builds a Tk window by sending word lists to an interpreter, and ties its fields to C++ variables
 * by name. Buttons, key bindings and double clicks call back into EditorApp, which reads the form,
 * questions the user through the dialogs and passes items to the store. The current row links form
 * and sheet: empty, the next save adds an item; set, it rewrites that row. The list is rebuilt
 * from the store after a successful change, and store errors end in a message box with the form
 * left as it was. At start-up the store is opened before the window is built.
 */
#include "actualites/actualites_editor.h"

#include "actualites/actualites_editor_texts.h"
#include "core/unicode.h"

namespace actualites {
namespace {

namespace texts = editor_texts;
using core::unicode::trim;

// A Tk path names its parents, so ".form.book_info" can be created only once ".form" exists. The
// build order below follows from that.
constexpr const char* LIST = ".list";
constexpr const char* SCROLL = ".list.scroll";
constexpr const char* FORM = ".form";
constexpr const char* BOOK_INFO = ".form.book_info";
constexpr const char* GREY = "#555";
constexpr const char* BLUE = "#005a9c";

// The store's ISBN lookup takes a sheet cell, so text typed in the form is wrapped as one.
core::Cell text_cell(const std::string& text) { return core::Cell::text(text); }

}  // namespace

// The variables are declared before ui_ in the class and so are initialised first, which is why
// they take the parameter and not the member. The interpreter and the dialogs are held by
// reference and must outlive the editor.
EditorApp::EditorApp(tk::Interp& ui, tk::Dialogs& dialogs, std::unique_ptr<ActualitesStore> store)
    : var_title(ui),
      var_date(ui),
      var_isbn(ui),
      var_link(ui),
      var_image(ui),
      var_book_info(ui),
      var_status(ui, std::string(texts::READY)),
      var_active(ui, true),
      ui_(ui),
      dialogs_(dialogs),
      store_(std::move(store)) {
  // Needs store_ for the window title, and must come before refresh_list, which fills the tree
  // created here.
  _build_ui();
  current_row_.reset();
  refresh_list();
}

// Creates the button without placing it and returns its path, so that a call can be nested in a
// layout call. The callback keeps `this`: the editor must stay at its address for as long as the
// button can be pressed.
std::string EditorApp::button(const std::string& path, const std::string& text, void (EditorApp::*action)()) {
  ui_.call({"ttk::button", path, "-text", text, "-command", ui_.callback([this, action] { (this->*action)(); })});
  return path;
}

// In fit_list, missing height is rounded up to whole rows and spare height down, so the list
// neither stays too tall nor grows too far. With rows of 20 pixels, 8 rows and 50 pixels missing,
// (50 + 19) / 20 = 3 rows go and 5 stay; with 50 to spare, 2 come back. The %W test is needed
// because a binding on "." also receives the events of the widgets inside it.
void EditorApp::_build_ui() {
  ui_.call({"wm", "title", ".", texts::window_title(store_->path())});
  ui_.call({"wm", "geometry", ".", "980x680"});
  ui_.call({"wm", "minsize", ".", "820", "560"});
  // Slimmer buttons than the theme's, so that the whole form fits the minimum size.
  ui_.call({"ttk::style", "configure", "TButton", "-padding", "6 3"});
  _build_list();

  ui_.call({"ttk::frame", ".actions"});
  button(".actions.new", "Nouvelle actualité", &EditorApp::new_actu);
  button(".actions.edit", "Modifier la sélection", &EditorApp::load_selected);
  button(TOGGLE, "Désactiver / Réactiver", &EditorApp::toggle_selected);
  ui_.call({"pack", ".actions.new", ".actions.edit", TOGGLE, "-side", "left", "-padx", "0 6"});

  // The bottom row is packed first so that a small window shrinks the form's body field, not the row.
  ui_.call({"ttk::frame", ".bottom"});
  button(".bottom.save", "Enregistrer", &EditorApp::save);
  // The label follows the variable, so setting var_status is enough to show a message.
  ui_.call({"ttk::label", ".bottom.status", "-textvariable", var_status.name()});
  ui_.call({"pack", ".bottom.save", "-side", "left"});
  ui_.call({"pack", ".bottom.status", "-side", "left", "-padx", "12 0"});

  _build_form();
  ui_.call({"pack", ".bottom", "-side", "bottom", "-fill", "x", "-padx", "8", "-pady", "4"});
  ui_.call({"pack", LIST, "-side", "top", "-fill", "x", "-padx", "8", "-pady", "4"});
  ui_.call({"pack", ".actions", "-side", "top", "-fill", "x", "-padx", "8", "-pady", "4"});
  ui_.call({"pack", FORM, "-side", "top", "-fill", "both", "-expand", "1", "-padx", "8", "-pady", "4"});
  // The list is 8 rows high when the window has the room; in a smaller one it gives up rows (down to 2)
  // before the body field loses any of its lines.
  ui_.eval(R"tcl(
    ttk::style configure Treeview -rowheight [expr {[font metrics TkDefaultFont -linespace] + 4}]
    proc ::fendril::fit_list {} {
      update idletasks
      set rows [.list.tree cget -height]
      set step [ttk::style lookup Treeview -rowheight]
      set spare [expr {[winfo height .] - [winfo reqheight .]}]
      set wanted [expr {$spare >= 0 ? $rows + $spare / $step : $rows - (-$spare + $step - 1) / $step}]
      set wanted [expr {max(2, min(8, $wanted))}]
      if {$wanted != $rows} { .list.tree configure -height $wanted }
    }
    bind . <Configure> {if {"%W" eq "."} ::fendril::fit_list}
  )tcl");
}

void EditorApp::_build_list() {
  ui_.call({"ttk::labelframe", LIST, "-text", "Actualités du classeur", "-padding", "4"});
  // Lists such as the columns must reach Tk as one word, hence make_list. The "browse" mode allows
  // one selected row at most, which _selected_actu counts on when it takes the first.
  ui_.call({"ttk::treeview", TREE, "-columns", tk::make_list({"actif", "date", "titre", "image"}), "-show", "headings",
            "-height", "8", "-selectmode", "browse", "-yscrollcommand", tk::make_list({SCROLL, "set"})});
  ui_.call({"ttk::scrollbar", SCROLL, "-orient", "vertical", "-command", tk::make_list({TREE, "yview"})});
  struct Column {
    const char *id, *heading, *width, *anchor, *stretch;
  };
  // The order must match the values refresh_list inserts: active, date, title, image. The title
  // column alone stretches with the window.
  const Column columns[] = {{"actif", "Active", "60", "center", "0"},
                            {"date", "Date", "90", "center", "0"},
                            {"titre", "Titre", "520", "w", "1"},
                            {"image", "Visuel", "180", "w", "0"}};
  for (const auto& c : columns) {
    ui_.call({TREE, "heading", c.id, "-text", c.heading, "-anchor", c.anchor});
    ui_.call({TREE, "column", c.id, "-width", c.width, "-minwidth", "40", "-anchor", c.anchor, "-stretch", c.stretch});
  }
  // Packed before the tree, so that the scrollbar keeps its width when room is short.
  ui_.call({"pack", SCROLL, "-side", "right", "-fill", "y"});
  ui_.call({"pack", TREE, "-side", "left", "-fill", "both", "-expand", "1"});
  // The first click of the pair has already selected the row, so load_selected finds it.
  ui_.call({"bind", TREE, "<Double-1>", ui_.callback([this] { load_selected(); })});
}

// Labels go in column 0 and fields in columns 1 to 3. The helpers capture `row` by reference, so
// each ++row moves all that follows one line down. Creation order matters too: the Tab key goes
// through the widgets in that order.
void EditorApp::_build_form() {
  ui_.call({"ttk::labelframe", FORM, "-text", "Actualité", "-padding", "6"});
  // Column 1 alone has a weight, so it takes the extra width.
  ui_.call({"grid", "columnconfigure", FORM, "1", "-weight", "1"});
  int row = 0;
  // The longer labels take two lines rather than the width the fields need at the minimum size.
  auto label = [&](const std::string& name, const std::string& text, const char* sticky = "e") {
    std::string path = std::string(FORM) + "." + name;
    ui_.call({"ttk::label", path, "-text", text, "-wraplength", "200", "-justify", "right"});
    ui_.call(
        {"grid", path, "-row", std::to_string(row), "-column", "0", "-sticky", sticky, "-padx", "0 6", "-pady", "1"});
  };
  auto place = [&](const std::string& path, int column, int span, const char* sticky) {
    ui_.call({"grid", path, "-row", std::to_string(row), "-column", std::to_string(column), "-columnspan",
              std::to_string(span), "-sticky", sticky, "-padx", "0 6", "-pady", "1"});
  };
  // Creates the field without placing it and returns its path. A null width leaves the option out,
  // for fields that stretch across the grid.
  auto entry = [&](const std::string& name, const tk::Variable<std::string>& var, const char* width) {
    std::string path = std::string(FORM) + "." + name;
    std::vector<std::string> words{"ttk::entry", path, "-textvariable", var.name()};
    if (width) words.insert(words.end(), {"-width", width});
    ui_.call(words);
    return path;
  };

  label("title_label", "Titre :");
  place(entry("title", var_title, nullptr), 1, 3, "ew");

  ++row;
  label("text_label", "Texte :", "ne");
  ui_.call({"ttk::frame", ".form.toolbar"});
  // Does not go through button(), whose actions take no argument. `kind` is captured by value
  // because it is gone when the button is pressed.
  auto format_button = [&](const std::string& name, const std::string& text, FormatKind kind) {
    std::string path = ".form.toolbar." + name;
    ui_.call({"ttk::button", path, "-text", text, "-width", "0", "-command",
              ui_.callback([this, kind] { apply_format(kind); })});
    ui_.call({"pack", path, "-side", "left", "-padx", "0 4"});
  };
  format_button("em", "Italique", FormatKind::em);
  format_button("strong", "Gras", FormatKind::strong);
  format_button("small_caps", "Petites capitales", FormatKind::small_caps);
  button(".form.toolbar.link", "Lien…", &EditorApp::insert_link);
  // button() sets no width; zero lets the button be as narrow as its text, like its neighbours,
  // even if the theme sets a minimum.
  ui_.call({".form.toolbar.link", "configure", "-width", "0"});
  ui_.call({"pack", ".form.toolbar.link", "-side", "left", "-padx", "0 4"});
  ui_.call({"ttk::label", ".form.toolbar.hint", "-text", std::string(texts::SHORTCUTS_HINT), "-foreground", GREY});
  ui_.call({"pack", ".form.toolbar.hint", "-side", "left", "-padx", "8 0"});
  place(".form.toolbar", 1, 3, "w");

  ++row;
  // A Tk text widget cannot be tied to a variable, so the body is read and written through _body
  // and _set_body.
  ui_.call({"text", TEXT, "-height", "7", "-width", "60", "-wrap", "word", "-undo", "1", "-font", "TkTextFont"});
  place(TEXT, 1, 3, "nsew");
  // The body's row alone has a weight, so it takes up the height gained or lost when the window is
  // resized.
  ui_.call({"grid", "rowconfigure", FORM, std::to_string(row), "-weight", "1"});
  // The shortcuts replace the text field's own Ctrl+I (tab) and Ctrl+B (cursor back).
  std::string italic = ui_.callback([this] { apply_format(FormatKind::em); }) + "; break";
  std::string bold = ui_.callback([this] { apply_format(FormatKind::strong); }) + "; break";
  // Both cases are bound because the key arrives as a capital when Caps Lock is on.
  for (const char* key : {"<Control-i>", "<Control-I>"}) ui_.call({"bind", TEXT, key, italic});
  for (const char* key : {"<Control-b>", "<Control-B>"}) ui_.call({"bind", TEXT, key, bold});

  ++row;
  label("date_label", "Date (JJ/MM/AAAA) :");
  place(entry("date", var_date, "14"), 1, 1, "w");
  ui_.call({"ttk::checkbutton", ".form.active", "-text", "Actualité active (publiée sur le site)", "-variable",
            var_active.name()});
  place(".form.active", 2, 2, "w");

  ++row;
  label("isbn_label", "Livre associé — ISBN13, facultatif :");
  place(entry("isbn", var_isbn, "20"), 1, 1, "w");
  place(button(".form.lookup", "Rechercher le livre", &EditorApp::lookup_book), 2, 1, "ew");
  place(button(".form.cover", "Choisir la couverture comme visuel", &EditorApp::use_book_cover), 3, 1, "ew");

  ++row;
  ui_.call({"ttk::label", BOOK_INFO, "-textvariable", var_book_info.name(), "-foreground", BLUE, "-wraplength", "680",
            "-justify", "left"});
  place(BOOK_INFO, 1, 3, "ew");

  ++row;
  label("image_label", "Visuel de l'actualité — facultatif :");
  std::string image = entry("image", var_image, "40");
  // The user cannot type here, but the field still shows what the code puts in var_image.
  ui_.call({image, "configure", "-state", "readonly"});
  place(image, 1, 1, "ew");
  place(button(".form.pick_image", "Choisir une image…", &EditorApp::pick_image), 2, 1, "ew");
  // Empties the field and nothing else: the image file stays, and the sheet changes at the next
  // save.
  ui_.call({"ttk::button", ".form.clear_image", "-text", "Retirer le visuel", "-command",
            ui_.callback([this] { var_image.set(""); })});
  place(".form.clear_image", 3, 1, "ew");

  ++row;
  label("link_label", "Lien externe — facultatif :");
  place(entry("link", var_link, nullptr), 1, 3, "ew");

  ++row;
  // 760 is the upper limit. The <Configure> binding below lowers it to the form's width less 20,
  // though not under 200: a form 700 wide wraps the help at 680.
  ui_.call({"ttk::label", ".form.help", "-text", std::string(texts::HELP), "-foreground", GREY, "-wraplength", "760",
            "-justify", "left"});
  ui_.call({"grid", ".form.help", "-row", std::to_string(row), "-column", "0", "-columnspan", "4", "-sticky", "ew",
            "-pady", "4 0"});
  // Both texts wrap at their width or, in a window narrower than that, at the room the form leaves them.
  ui_.eval(R"tcl(
    bind .form <Configure> {
      set room [expr {[winfo width .form] - [lindex [grid bbox .form 1 0] 0] - 20}]
      .form.book_info configure -wraplength [expr {max(200, min(680, $room))}]
      .form.help configure -wraplength [expr {max(200, min(760, [winfo width .form] - 20))}]
      unset room
    }
  )tcl");
}

// Rebuilds the whole list from the store. That loses the selection, so callers that want a row to
// stay selected pass its number.
void EditorApp::refresh_list(std::optional<std::size_t> select_row) {
  ui_.call({TREE, "delete", ui_.call({TREE, "children", ""})});
  for (const auto& actu : store_->list_actus()) {
    auto line = texts::list_row(actu);
    // The item's id is its sheet row, which _selected_actu turns back into a number.
    ui_.call({TREE, "insert", "", "end", "-id", line.id, "-values",
              tk::make_list({line.active, line.date, line.title, line.image})});
  }
  // Tk raises an error when asked to select an item it does not have, hence the test.
  if (select_row && ui_.call({TREE, "exists", std::to_string(*select_row)}) == "1") {
    ui_.call({TREE, "selection", "set", std::to_string(*select_row)});
    ui_.call({TREE, "see", std::to_string(*select_row)});
  }
}

// Looks the selected row up in the store, so the caller gets the item's present values and not the
// texts shown in the list. An empty selection brings up a box; a row the store no longer lists
// gives nullopt without one.
std::optional<Actu> EditorApp::_selected_actu() {
  auto selected = tk::split_list(ui_.call({TREE, "selection"}));
  if (selected.empty()) {
    dialogs_.info("Sélection", "Sélectionnez d'abord une actualité dans la liste.");
    return std::nullopt;
  }
  std::size_t row = std::stoul(selected.front());
  for (auto& actu : store_->list_actus()) {
    if (actu.row == row) return actu;
  }
  return std::nullopt;
}

void EditorApp::_set_body(const std::string& text) {
  ui_.call({TEXT, "delete", "1.0", "end"});
  ui_.call({TEXT, "insert", "1.0", text});
  // Clears the undo history, so that Ctrl+Z cannot bring the previous item's text back into this
  // one.
  ui_.call({TEXT, "edit", "reset"});
}

// Tk keeps a newline at the end of the widget that the user did not type; "end-1c" leaves it out.
std::string EditorApp::_body() const { return ui_.call({TEXT, "get", "1.0", "end-1c"}); }

void EditorApp::load_selected() {
  auto actu = _selected_actu();
  if (!actu) return;
  var_title.set(actu->title);
  _set_body(actu->text);
  var_date.set(texts::date_text(*actu));
  var_active.set(actu->is_active);
  var_isbn.set(actu->id13);
  var_link.set(actu->link);
  var_image.set(actu->image);
  // Emptied first because the lookup may find no book, and the previous item's title would then
  // stay on show.
  var_book_info.set("");
  if (auto [id13, book] = store_->lookup_isbn(text_cell(actu->id13)); book) {
    var_book_info.set("Livre associé : " + book->title);
  }
  // From here on, save rewrites this row instead of adding an item.
  current_row_ = actu->row;
  var_status.set(texts::editing_status(*actu->row));
}

void EditorApp::new_actu() {
  // Without a current row, the next save adds an item.
  current_row_.reset();
  for (auto* var : {&var_title, &var_date, &var_isbn, &var_link, &var_image, &var_book_info}) var->set("");
  _set_body("");
  var_active.set(true);
  // With the selection emptied, the edit and toggle buttons ask for a row instead of acting on the
  // previous one.
  ui_.call({TREE, "selection", "set", ""});
  var_status.set(std::string(texts::NEW_ITEM));
}

// Acts on the row selected in the list, whatever item the form holds, and saves the workbook at
// once.
void EditorApp::toggle_selected() {
  auto actu = _selected_actu();
  if (!actu) return;
  if (!dialogs_.ask_yes_no("Confirmation", texts::toggle_question(*actu))) return;
  bool now_active = !actu->is_active;
  store_->set_active(*actu->row, now_active);
  try {
    store_->save_workbook();
  } catch (const ActuError& e) {
    // Not on disk, so not in memory either: a later save of another item must not publish it unasked.
    store_->set_active(*actu->row, actu->is_active);
    // The cast on a pointer gives null for other errors, so it can pick the title of the box
    // without a second catch.
    bool locked = dynamic_cast<const WorkbookLockedError*>(&e) != nullptr;
    dialogs_.error(locked ? "Classeur ouvert" : "Erreur", e.what());
    return;
  }
  refresh_list(actu->row);
  var_status.set(texts::toggle_status(now_active));
}

// The lookup has three outcomes: no ISBN when the text is not a usable one, an ISBN without a book
// when the catalogue lacks it, or both.
void EditorApp::lookup_book() {
  std::string typed = trim(var_isbn.get());
  if (typed.empty()) {
    dialogs_.info("ISBN", "Saisissez d'abord un ISBN à 13 chiffres.");
    return;
  }
  auto [id13, book] = store_->lookup_isbn(text_cell(typed));
  if (id13.empty()) {
    dialogs_.error("ISBN invalide", texts::invalid_isbn(typed));
    return;
  }
  // Done before the book is tested, so the field shows the store's form of the ISBN even when no
  // book is found.
  var_isbn.set(id13);
  if (!book) {
    dialogs_.warning("Livre introuvable", texts::unknown_isbn(id13));
    var_book_info.set("");
    return;
  }
  var_book_info.set(texts::book_found(*book));
}

void EditorApp::use_book_cover() {
  std::string typed = trim(var_isbn.get());
  if (typed.empty()) {
    dialogs_.info("Couverture",
                  "Cette action est facultative : elle reprend la couverture d'un livre du catalogue.\nRenseignez "
                  "d'abord l'ISBN13 du livre associé.");
    return;
  }
  auto [id13, book] = store_->lookup_isbn(text_cell(typed));
  // An unusable ISBN and an unknown one end in the same box; the message quotes the typed text
  // when the store gave no ISBN back.
  if (!book) {
    dialogs_.error("Livre introuvable", texts::cover_of_unknown_book(id13.empty() ? typed : id13));
    return;
  }
  // The question is asked only when another image would be lost: an empty field, or one that
  // already names this cover, goes straight on.
  std::string current = trim(var_image.get());
  if (!current.empty() && current != book->cover_file &&
      !dialogs_.ask_yes_no("Remplacer le visuel ?", texts::replace_visual_question(current, book->cover_file)))
    return;
  _apply_cover(book->cover_file);
}

void EditorApp::_apply_cover(const std::string& cover_file) {
  std::optional<std::string> name;
  try {
    // The store reaches the user through this callback when it has a name conflict to settle. It
    // may return another name than cover_file, so the field takes the returned one; without a
    // name, the form is left alone.
    name = store_->use_cover(cover_file, [this](const std::string& n) { return _ask_conflict(n); });
  } catch (const ActuError& e) {
    dialogs_.error("Couverture", e.what());
    return;
  }
  if (!name) return;
  var_image.set(*name);
  var_status.set("Image : " + *name);
}

// Yes replaces the file, no keeps the one already there, and whatever else comes back counts as a
// cancel.
ConflictChoice EditorApp::_ask_conflict(const std::string& name) {
  switch (dialogs_.ask_yes_no_cancel("Fichier déjà présent", texts::image_conflict_question(name))) {
    case tk::YesNoCancel::yes: return ConflictChoice::Replace;
    case tk::YesNoCancel::no: return ConflictChoice::Keep;
    case tk::YesNoCancel::cancel: break;
  }
  return ConflictChoice::Cancel;
}

// Follows the same path as _apply_cover with a file the user picks. Here too the item itself takes
// the image only at the next save.
void EditorApp::pick_image() {
  auto chosen = dialogs_.open_file(
      {.title = "Choisir une image d'actualité",
       .types = {{"Images (jpg, png, webp)", {".jpg", ".jpeg", ".png", ".webp"}}, {"Tous fichiers", {"*"}}}});
  if (!chosen) return;
  std::optional<std::string> name;
  try {
    name = store_->import_image(*chosen, [this](const std::string& n) { return _ask_conflict(n); });
  } catch (const ActuError& e) {
    dialogs_.error("Image", e.what());
    return;
  }
  if (!name) return;
  var_image.set(*name);
  var_status.set("Image copiée dans le dossier « assets/actu » : " + *name);
}

// Reads the form without changing it or the store, so save can give up at any point before its own
// writes.
std::optional<Actu> EditorApp::_actu_from_form() {
  Actu actu;
  actu.row = current_row_;
  actu.title = trim(var_title.get());
  actu.text = trim(_body());
  actu.link = trim(var_link.get());
  actu.image = trim(var_image.get());
  actu.is_active = var_active.get();
  actu.id13 = trim(var_isbn.get());
  // An ISBN the store cannot recognise stays as typed, so that validate judges what the user
  // entered instead of an empty field.
  if (auto [id13, book] = store_->lookup_isbn(text_cell(actu.id13)); !id13.empty()) actu.id13 = id13;
  try {
    actu.date = parse_date_fr(var_date.get());
  } catch (const DateValueError& e) {
    dialogs_.error("Date", e.what());
    return std::nullopt;
  }
  return actu;
}

// All checks and questions come before the first change to the store, so an error or a refusal up
// to that point leaves it untouched.
void EditorApp::save() {
  auto actu = _actu_from_form();
  if (!actu) return;
  auto issues = store_->validate(*actu);
  if (std::string blocking = texts::blocking_issues(issues); !blocking.empty()) {
    dialogs_.error("Impossible d'enregistrer", blocking);
    return;
  }
  // Refusing one confirmation stops the save. Issues that neither block nor need confirming pass
  // without a question.
  for (const auto& issue : issues) {
    if (issue.confirmable && !dialogs_.ask_yes_no("Confirmation", issue.message)) return;
  }
  std::size_t row = 0;
  try {
    // Updates the store and returns the item's row, which for a new item is known only now;
    // save_workbook then writes the file.
    row = store_->save_actu(*actu);
    // From here the form is that row: saving again after a failure rewrites it rather than adding a twin.
    current_row_ = row;
    store_->save_workbook();
  } catch (const WorkbookLockedError& e) {
    // Unlike toggle_selected, the change is not undone here: the user asked for it, and the form
    // still shows it.
    dialogs_.error("Classeur ouvert", e.what());
    return;
  } catch (const std::exception& e) {
    dialogs_.error("Erreur", e.what());
    return;
  }
  refresh_list(row);
  var_status.set(texts::saved_status(row));
}

EditorApp::Selection EditorApp::_text_selection() {
  auto ranges = tk::split_list(ui_.call({TEXT, "tag", "ranges", "sel"}));
  if (ranges.size() >= 2) return {ranges[0], ranges[1], ui_.call({TEXT, "get", ranges[0], ranges[1]})};
  std::string cursor = ui_.call({TEXT, "index", "insert"});
  return {cursor, cursor, ""};
}

void EditorApp::_replace_range(const std::string& start, const std::string& end, const std::string& fragment,
                               std::size_t sel_from, std::size_t sel_to) {
  if (ui_.call({TEXT, "compare", start, "!=", end}) == "1") ui_.call({TEXT, "delete", start, end});
  ui_.call({TEXT, "insert", start, fragment});
  // Drops what is left of the old selection, so that the range added below is the only one.
  ui_.call({TEXT, "tag", "remove", "sel", "1.0", "end"});
  // Tk counts characters its own way (one beyond U+FFFF counts two): let it count the fragment's prefixes.
  auto index_at = [&](std::size_t chars) {
    // Turns a count of characters into a Tk index. For "<em>mot</em>" inserted at 2.3, the bounds
    // 4 and 7 give 2.7 and 2.10, which selects "mot".
    std::string length = ui_.call({"string", "length", core::unicode::substr(fragment, 0, chars)});
    return ui_.call({TEXT, "index", start + " + " + length + " chars"});
  };
  std::string from = index_at(sel_from);
  std::string to = index_at(sel_to);
  // Equal bounds mean there is nothing to select: the cursor is just put there.
  if (sel_from != sel_to) ui_.call({TEXT, "tag", "add", "sel", from, to});
  ui_.call({TEXT, "mark", "set", "insert", to});
  ui_.call({TEXT, "see", "insert"});
  // Gives the keyboard back to the body after a click on a toolbar button or a dialog.
  ui_.call({"focus", TEXT});
}

// Lengths are counted in Unicode characters, the unit _replace_range expects. With nothing
// selected the text is empty, so the tags go in at the cursor.
void EditorApp::apply_format(FormatKind kind) {
  auto selection = _text_selection();
  auto tags = format_tags(kind);
  auto wrapped = wrap_selection(selection.text, 0, core::unicode::length(selection.text), tags.open, tags.close);
  _replace_range(selection.start, selection.end, wrapped.text, wrapped.content_start, wrapped.content_end);
}

void EditorApp::insert_link() {
  // Read before the dialogs open, so the link goes where the user was when asking for it.
  auto selection = _text_selection();
  auto address = dialogs_.ask_text("Lien hypertexte", std::string(texts::LINK_ADDRESS_PROMPT));
  if (!address) return;
  try {
    // Checked before anything else is asked: a refused address inserts nothing.
    std::string url = validate_link_url(address);
    // Selected text serves as the link's label, so the second question is skipped.
    if (!selection.text.empty()) {
      auto wrapped =
          wrap_selection(selection.text, 0, core::unicode::length(selection.text), link_open_tag(url), "</a>");
      _replace_range(selection.start, selection.end, wrapped.text, wrapped.content_start, wrapped.content_end);
      return;
    }
    auto label = dialogs_.ask_text("Lien hypertexte", std::string(texts::LINK_LABEL_PROMPT));
    if (!label) return;
    std::string markup = link_markup(url, trim(*label));
    // Passing the full length as both bounds leaves nothing selected and the cursor after the
    // inserted link.
    std::size_t length = core::unicode::length(markup);
    _replace_range(selection.start, selection.end, markup, length, length);
  } catch (const MarkupError& e) {
    dialogs_.error("Lien", e.what());
  }
}

// Each step runs only if the one before succeeded: path, store, window. The caller must keep `ui`
// and `dialogs` alive as long as the returned app, which refers to both.
EditorStart start_editor(const std::vector<std::string>& arguments, tk::Interp& ui, tk::Dialogs& dialogs) {
  // The main window stays hidden until there is a workbook to show.
  ui.call({"wm", "withdraw", "."});
  std::string path;
  if (!arguments.empty()) {
    path = arguments.front();
  } else {
    auto chosen = dialogs.open_file({.title = "Choisir le classeur Excel du site",
                                     .types = {{"Classeur Excel", {".xlsx"}}, {"Tous fichiers", {"*"}}}});
    // The empty result has a null app and exit code 0: cancelling is not an error.
    if (!chosen) return {};
    path = *chosen;
  }
  std::unique_ptr<ActualitesStore> store;
  try {
    // Opened before the window is built, so a failure shows its box and leaves no half-built
    // editor behind.
    store = std::make_unique<ActualitesStore>(path);
  } catch (const ActuError& e) {
    dialogs.error("Classeur", e.what());
    return {nullptr, 1};
  }
  auto app = std::make_unique<EditorApp>(ui, dialogs, std::move(store));
  // Shown once the widgets and the list are in place, so the user does not see the window being
  // built.
  ui.call({"wm", "deiconify", "."});
  return {std::move(app), 0};
}

}  // namespace actualites
