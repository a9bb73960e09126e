/*
 * Lists, adds, edits, publishes or hides news items from the command line, through
 * ActualitesStore. run checks the arguments before it opens the workbook, then each command works
 * on the store in memory and saves at once. For add and edit, apply lays the options over an item,
 * and save_item validates it before anything is written to the workbook. Problems travel as
 * exceptions up to actus_main, which turns them into messages on err and an exit status.
 */
#include "actualites/actus.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <ostream>

#include "actualites/actualites_store.h"
#include "core/arg_parser.h"
#include "core/unicode.h"

namespace actualites {

namespace {

const char* const USAGE =
    "Usage :\n"
    "  actus list CLASSEUR [--json]\n"
    "  actus add CLASSEUR --title TITRE [--text TEXTE] [--date JJ/MM/AAAA] [--isbn ISBN] [--link URL]\n"
    "            [--image FICHIER] [--inactive] [--yes]\n"
    "  actus edit CLASSEUR LIGNE [mêmes options : seules celles données changent]\n"
    "  actus activate CLASSEUR LIGNE\n"
    "  actus deactivate CLASSEUR LIGNE\n"
    "\n"
    "Lit et modifie la feuille ACTUS du classeur ; chaque modification est enregistrée aussitôt,\n"
    "après une copie de sauvegarde du classeur.\n"
    "\n"
    "  --yes   accepte l'avertissement (ISBN absent du catalogue) et le remplacement d'une image\n"
    "          de même nom déjà présente dans assets/actu\n"
    "\n"
    "Statuts de sortie : 0 fait ; 1 erreur ou problème bloquant ; 2 mauvaise utilisation ;\n"
    "3 classeur ouvert dans Excel (ou en lecture seule) ; 4 avertissement non confirmé.\n";

// A mistake in how the command was typed. actus_main prints its message followed by the usage
// text.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Stops the command with a status after its message went to the standard error.
struct Stop {
  int status;
};

// Options shared by add and edit. Only add demands a title; edit may omit any option, and what is
// omitted stays unchanged.
core::ArgParser item_options(bool title_required) {
  core::ArgParser p("actus");
  p.add({"--title"}, core::ArgParser::Kind::Text, "titre", title_required);
  p.add({"--text"}, core::ArgParser::Kind::Text, "texte");
  p.add({"--date"}, core::ArgParser::Kind::Text, "date JJ/MM/AAAA");
  p.add({"--isbn"}, core::ArgParser::Kind::Text, "ISBN du livre associé");
  p.add({"--link"}, core::ArgParser::Kind::Text, "lien externe");
  p.add({"--image"}, core::ArgParser::Kind::Text, "fichier image");
  p.add({"--inactive"}, core::ArgParser::Kind::Flag, "non publiée");
  p.add({"--yes"}, core::ArgParser::Kind::Flag, "confirmer");
  return p;
}

// Accepts a whole decimal number from 2 up, since row 1 holds the headers. "12a" fails because
// parsing stops before the end of the text, and a sign, a leading space or an overflowing number
// is refused as well.
std::size_t parse_row(const std::string& text) {
  std::size_t row = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
  if (ec != std::errc() || p != text.data() + text.size() || row < 2)
    throw UsageError("numéro de ligne invalide : « " + text + " » (un entier à partir de 2)");
  return row;
}

// Finds the item by its sheet row. A row without one, such as a blank row, throws, so callers
// never change a row that holds no news.
Actu item_at(const ActualitesStore& store, std::size_t row) {
  for (const auto& a : store.list_actus())
    if (a.row == row) return a;
  throw ActuError(fmt::format("La ligne {} de la feuille {} ne contient pas d'actualité.", row, store.sheet_name()));
}

// The ordered type keeps the keys as inserted here. The item must have a row, as those read from
// the sheet do. An unreadable date gives null in date, with its text in date_raw.
nlohmann::ordered_json to_json(const Actu& a) {
  nlohmann::ordered_json j;
  j["row"] = *a.row;
  j["title"] = a.title;
  j["text"] = a.text;
  j["date"] = a.date ? nlohmann::ordered_json(core::format_date(*a.date)) : nlohmann::ordered_json(nullptr);
  j["date_raw"] = a.date_raw;
  j["is_active"] = a.is_active;
  j["id13"] = a.id13;
  j["link"] = a.link;
  j["image"] = a.image;
  return j;
}

int list(ActualitesStore& store, bool json, std::ostream& out) {
  auto actus = store.list_actus();
  if (json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const auto& a : actus) all.push_back(to_json(a));
    // The last argument leaves accented letters as UTF-8 instead of escaping them.
    out << all.dump(2, ' ', false) << "\n";
    return ACTUS_DONE;
  }
  for (const auto& a : actus) {
    // A date that could not be read is shown as it stands in the sheet, and an item without a
    // title is shown by the first 60 characters of its text.
    std::string date = a.date ? format_date_fr(a.date) : a.date_raw;
    out << fmt::format("{}\t{}\t{}\t{}\n", *a.row, a.is_active ? "publiée" : "masquée", date,
                       a.title.empty() ? core::unicode::substr(a.text, 0, 60) : a.title);
  }
  if (actus.empty()) out << "Aucune actualité.\n";
  return ACTUS_DONE;
}

// The options given change the item; the image is imported into the image folder first.
void apply(ActualitesStore& store, const core::ArgParser::Result& o, Actu& a, std::ostream& err) {
  if (auto v = o.text("title")) a.title = core::unicode::trim(*v);
  if (auto v = o.text("text")) a.text = *v;
  if (auto v = o.text("link")) a.link = core::unicode::trim(*v);
  if (auto v = o.text("date")) {
    // Both forms of the date are cleared first, so an empty --date removes it. Text that cannot be
    // parsed goes to date_raw, where validate finds it and reports it.
    a.date.reset();
    a.date_raw.clear();
    try {
      a.date = parse_date_fr(*v);
    } catch (const DateValueError&) {
      a.date_raw = core::unicode::trim(*v);
    }
  }
  if (auto v = o.text("isbn")) {
    std::string isbn = normalize_id13(core::Cell::text(*v));
    // An invalid ISBN such as "97820" is kept as typed, so that validate can quote it instead of
    // seeing an empty field.
    a.id13 = isbn.empty() ? core::unicode::trim(*v) : isbn;
  }
  if (o.flag("inactive")) a.is_active = false;
  if (auto v = o.text("image")) {
    if (core::unicode::trim(*v).empty()) {
      a.image.clear();
    } else {
      bool yes = o.flag("yes");
      auto answer = [&](const std::string& name) {
        if (yes) return ConflictChoice::Replace;
        err << "Une image nommée " << name << " existe déjà dans " << store.images_dir().string()
            << ".\nRelancez avec --yes pour la remplacer.\n";
        return ConflictChoice::Cancel;
      };
      // Importing comes before validation because validate looks for the image by its name. When
      // the answer is Cancel nothing is returned, the explanation is already on err, and Stop ends
      // the command before the workbook is touched.
      auto stored = store.import_image(*v, answer);
      if (!stored) throw Stop{ACTUS_NOT_CONFIRMED};
      a.image = *stored;
    }
  }
}

// Sorts the issues into blocking ones and warnings. --yes silences and accepts the warnings but
// never lifts a blocking issue, and a blocking issue decides the status when both are present.
int save_item(ActualitesStore& store, const core::ArgParser::Result& o, Actu& a, std::ostream& out,
              std::ostream& err) {
  auto issues = store.validate(a);
  bool blocking = false, unconfirmed = false;
  for (const auto& issue : issues) {
    if (!issue.confirmable) blocking = true;
    else if (!o.flag("yes")) unconfirmed = true;
  }
  for (const auto& issue : issues)
    if (!issue.confirmable || !o.flag("yes")) err << issue.message << "\n";
  if (blocking) return ACTUS_FAILED;
  if (unconfirmed) {
    err << "Relancez avec --yes pour enregistrer quand même.\n";
    return ACTUS_NOT_CONFIRMED;
  }
  // Must be read before save_actu, which fills in the row of a new item.
  bool is_new = !a.row;
  store.save_actu(a);
  store.save_workbook();
  out << fmt::format("Actualité {} à la ligne {}.\n", is_new ? "ajoutée" : "modifiée", *a.row);
  return ACTUS_DONE;
}

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) throw UsageError("commande manquante");
  const std::string& command = args[0];
  if (command == "-h" || command == "--help") {
    out << USAGE;
    return ACTUS_DONE;
  }
  if (command == "--version") {
    out << "actus 1.0.0\n";
    return ACTUS_DONE;
  }
  bool with_row = command == "edit" || command == "activate" || command == "deactivate";
  if (command != "list" && command != "add" && !with_row) throw UsageError("commande inconnue : " + command);
  // Number of leading arguments with a fixed place: command and workbook, plus the row where one
  // is needed. In "edit wb.xlsx 5 --title X" the options start at index 3.
  std::size_t fixed = with_row ? 3 : 2;
  if (args.size() < fixed) throw UsageError(with_row ? "classeur et numéro de ligne attendus" : "classeur attendu");
  std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(fixed), args.end());

  core::ArgParser parser("actus");
  if (command == "list") parser.add({"--json"}, core::ArgParser::Kind::Flag, "JSON");
  else if (command == "add" || command == "edit") parser = item_options(command == "add");
  core::ArgParser::Result options;
  try {
    options = parser.parse(rest);
  } catch (const core::ArgParseError& e) {
    throw UsageError(e.what());
  }
  if (options.help_requested) {
    out << USAGE;
    return ACTUS_DONE;
  }
  // Parsed before the workbook is opened, so a bad row number is a usage error whatever the state
  // of the file.
  std::size_t row = with_row ? parse_row(args[2]) : 0;

  ActualitesStore store(args[1]);
  if (command == "list") return list(store, options.flag("json"), out);
  if (command == "activate" || command == "deactivate") {
    // Called only for its exception: set_active takes any row number, so this keeps the command
    // from marking a row that has no item.
    item_at(store, row);
    store.set_active(row, command == "activate");
    store.save_workbook();
    out << fmt::format("Actualité de la ligne {} {}.\n", row, command == "activate" ? "publiée" : "masquée");
    return ACTUS_DONE;
  }
  // A new item starts without a row, which tells save_actu to choose one. An edited item starts
  // from its present content.
  Actu a = command == "add" ? Actu{} : item_at(store, row);
  apply(store, options, a, err);
  return save_item(store, options, a, out, err);
}

}  // namespace

// Turns each kind of failure into its status. WorkbookLockedError derives from ActuError, so it
// must be caught first to keep its own status. Exceptions of other types pass on to the caller.
int actus_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return run(args, out, err);
  } catch (const UsageError& e) {
    err << "actus : " << e.what() << "\n\n" << USAGE;
    return ACTUS_USAGE;
  } catch (const Stop& stop) {
    return stop.status;
  } catch (const WorkbookLockedError& e) {
    err << e.what() << "\n";
    return ACTUS_LOCKED;
  } catch (const ActuError& e) {
    err << e.what() << "\n";
    return ACTUS_FAILED;
  }
}

}  // namespace actualites
