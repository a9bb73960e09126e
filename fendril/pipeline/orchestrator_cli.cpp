/*
 * Turns a command line into one site build, followed on request by an ONIX export and FTP
 * publishing, and gives the outcome as an exit status. Options are parsed first, then the paths
 * are resolved, the folders checked and the output folder locked before the build starts. The
 * export and the publishing work on the same output folder, under the same lock, and open the
 * workbook again for their settings. Progress and messages of the build and of publishing come
 * back through one observer that writes to the two streams given by the caller.
 */
#include "fendril/pipeline/orchestrator_cli.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <iostream>

#include "core/os.h"
#include "core/strings.h"
#include "fendril/workbook/data_models.h"
#include "fendril/workbook/excel_data.h"
#include "fendril/onix_export/export_onix_py.h"
#include "fendril/publish/ftp_publish.h"
#include "fendril/pipeline/orchestrator.h"
#include "fendril/pipeline/orchestrator_internal.h"
#include "fendril/pipeline/output_folder_guard.h"
#include "fendril/pipeline/output_folder_lock.h"
#include "fendril/site/published_slugs.h"
#include "xlsx/workbook.h"

namespace fendril {

namespace fs = std::filesystem;
using Kind = core::ArgParser::Kind;

// Keep two spaces before build_site and one after it in the examples: make_arg_parser replaces
// exactly that text with the program's name, and a line spaced otherwise would keep the old one.
const std::string BUILD_SITE_USAGE =
    "Générateur statique : Excel -> site HTML (sans backend)\n"
    "- Lit : CONFIG, PAGES, COLLECTIONS, REVUES, CONTACTS + un onglet catalogue\n"
    "- Génère : index.html, catalogue.html, nouveautes.html, a-paraitre.html,\n"
    "  collections/, revues/, pages statiques et assets/ dans le dossier de sortie choisi\n"
    "- Catalogue HTML autonome ; recherche et filtres (collection / format / année)\n"
    "  activés progressivement côté navigateur\n"
    "\n"
    "Exemples :\n"
    "  build_site --excel gabarit/zelq_site_excel_gabarit.xlsx --out site-sortie --covers-dir covers "
    "--assets-dir assets-source\n"
    "  build_site --excel gabarit/zelq_site_excel_gabarit.xlsx --out site-sortie --publish-ftp\n"
    "(--tableur est accepté comme ancien alias de --excel)\n"
    "\n"
    "Notes :\n"
    "- Les couvertures (images) sont attendues dans --covers-dir et copiées dans covers/\n"
    "- Les assets déclarés dans CONFIG (logos, favicon, PDF bon de commande) sont copiés automatiquement vers "
    "assets/\n"
    "- Le nom de l’onglet catalogue peut être donné par CONFIG.books_sheet (sinon auto-détection)";

// orchestrator_main reads the options by name without the leading dashes and with underscores,
// --covers-dir as "covers_dir", so a renamed option must be renamed there too. It dereferences
// excel and out untested because they are marked required here, and covers_dir and assets_dir
// because their default is the empty text. An option without a default, such as --onix-out, has to
// be read with value_or.
core::ArgParser make_arg_parser(const std::string& program) {
  // The examples name the program that shows them.
  core::ArgParser p(program, core::replace_all(BUILD_SITE_USAGE, "  build_site ", "  " + program + " "));
  p.add({"--export-onix"}, Kind::Flag, "Générer un export ONIX 3.0")
      .add({"--onix-out"}, Kind::Text, "Chemin du fichier ONIX XML de sortie")
      .add({"--onix-report"}, Kind::Text, "Chemin du CSV de contrôle (erreurs/alertes)")
      .add({"--onix-strict"}, Kind::Flag, "Mode strict (échec si champs requis manquants)")
      .add({"--excel", "--tableur"}, Kind::Text, "Chemin du classeur Excel (--tableur est un ancien alias accepté)",
           true)
      .add({"--out"}, Kind::Text, "Dossier de sortie", true)
      .add({"--covers-dir"}, Kind::Text, "Dossier contenant les couvertures (images)", false, "")
      .add({"--assets-dir"}, Kind::Text, "Dossier source des assets à copier dans assets/", false, "")
      .add({"--validate-only"}, Kind::Flag, "Ne génère que validation.csv + catalogue.json")
      .add({"--force"}, Kind::Flag, "Continuer la génération malgré les alertes de validation contournables")
      .add({"--new-months"}, Kind::Integer,
           "Fenêtre (en mois) pour les nouveautés (par défaut : valeur CONFIG.new_months)")
      .add({"--publish-ftp"}, Kind::Flag, "Publier le dossier de sortie en FTP/FTPS (selon CONFIG)")
      .add({"--ftp-ca-file"}, Kind::Text,
           "Certificat (PEM) de l'autorité du serveur FTPS, pour un hôte à certificat propre ou auto-signé", false,
           "");
  return p;
}

namespace {

// What the command line shows of a build. Progress goes to the error stream and only to a terminal, so
// the fixed lines of both streams stay exactly as scripts read them: one line per stage, then a page
// count that rewrites itself in place. Warnings and log lines are always shown.
class CliObserver : public BuildObserver {
 public:
  // Keeps references to both streams, so they must outlive the observer.
  CliObserver(std::ostream& out, std::ostream& err, bool progress) : out_(out), err_(err), progress_(progress) {}

  void stage_started(BuildStage stage, std::size_t items) override {
    if (progress_) err_ << stage_text(stage, items) << std::endl;
  }
  // "  pages livres : 120/3000", rewritten at most every 100 ms and once at the end.
  void pages_written(std::size_t done, std::size_t total) override {
    if (!progress_) return;
    const auto now = std::chrono::steady_clock::now();
    // The last count passes whatever the delay, since it also ends the line. Others are dropped
    // when they come too soon: with a page every 10 ms, about one count in ten is shown.
    if (done != total && now - last_count_ < std::chrono::milliseconds(100)) return;
    last_count_ = now;
    // The carriage return goes back to the start of the line without erasing it. That is enough
    // because the text never gets shorter while done grows and total stays the same: "10/3000"
    // covers "9/3000".
    err_ << "\r  pages livres : " << done << "/" << total << (done == total ? "\n" : "") << std::flush;
  }
  void warning(const BuildWarning& warning) override {
    err_ << warning.code << ": " << warning.message << std::endl;
  }
  void log_line(Severity severity, const std::string& text) override {
    (severity == Severity::Info ? out_ : err_) << text << std::endl;
  }

 private:
  std::ostream& out_;
  std::ostream& err_;
  bool progress_;
  // Starts at the clock's epoch, so the first count is normally shown without waiting.
  std::chrono::steady_clock::time_point last_count_;
};

int status(ExitStatus s) { return static_cast<int>(s); }

// Empty text is the default of the folder options and means no folder; it is tested before
// resolving so that it never becomes a path.
std::optional<fs::path> optional_dir(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return _resolve_path(value);
}

}  // namespace

int orchestrator_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                      const std::string& program) {
  // Looked for before parsing because --excel and --out are required: the parser would reject a
  // lone --version.
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    out << program << " " << FENDRIL_VERSION << "\n";
    return status(ExitStatus::Done);
  }
  const core::ArgParser parser = make_arg_parser(program);
  core::ArgParser::Result opts;
  try {
    opts = parser.parse(args);
  } catch (const core::ArgParseError& e) {
    err << parser.usage() << program << " : erreur : " << e.what() << "\n";
    return status(ExitStatus::BadInput);
  }
  // Must stay ahead of the lookups below, which dereference options that a lone --help does not
  // supply.
  if (opts.help_requested) {
    out << parser.help();
    return status(ExitStatus::Done);
  }

  const fs::path excel_path = _resolve_path(*opts.text("excel"));
  if (!fs::exists(excel_path)) {
    err << "Fichier Excel introuvable : " << excel_path.string() << "\n";
    return status(ExitStatus::BadInput);
  }
  // The resolved path is absolute, so "--out site" has a real parent folder for the lock test
  // below; the parent of the bare relative name would be empty.
  const fs::path out_dir = _resolve_path(*opts.text("out"));
  const auto covers_dir = optional_dir(*opts.text("covers_dir"));
  const auto assets_dir = optional_dir(*opts.text("assets_dir"));
  std::optional<int> new_months;
  // Without the option new_months stays empty, and the value from CONFIG is left alone.
  if (auto n = opts.integer("new_months")) new_months = static_cast<int>(*n);

  CliObserver observer(out, err, core::os::is_terminal(core::os::Stream::Error));
  // Held from the build to the end of the ONIX export and of publishing, so that another build of the
  // same folder cannot slip in between.
  std::optional<OutputFolderLock> lock;
  try {
    // The inner block covers the checks and the build, whose expected refusals each have their own
    // status. Other exceptions from it, and those of the export and the publishing, reach the
    // outer handler and give status 1.
    try {
      // Both checks come before the lock, so a refused folder gets no lock file. When both would
      // fail, the assets error is the one reported, with status 3 rather than 2.
      if (assets_dir) validate_assets_source(assets_dir, out_dir);
      check_output_folder(out_dir, excel_path, covers_dir);
      core::os::install_interrupt_cleanup();
      // A folder whose parent does not exist yet is locked by the build itself, after validation, so that a
      // run stopped by its data leaves nothing behind.
      if (fs::is_directory(out_dir.parent_path())) lock.emplace(out_dir);
      if (assets_dir)
        for (const auto& p : ignored_reserved_asset_json(assets_dir))
          err << "Avertissement : " << p.string()
              << " est ignoré ; catalogue.json et actualites.json sont générés à la racine du site.\n";
      BuildOptions build;
      build.covers_dir = covers_dir;
      build.assets_dir = assets_dir;
      build.validate_only = opts.flag("validate_only");
      build.new_months = new_months;
      // Publishing is done further down instead, after the ONIX export, whose files go under
      // out_dir by default.
      build.publish = false;
      // BuildOptions lets alerts through by default; the command line reverses this, so without
      // --force an alert ends in ValidationAlertError.
      build.force_alerts = opts.flag("force");
      build.observer = &observer;
      const ValidationReport report = build_site(excel_path, out_dir, build);
      out << format_validation_summary(report) << "\n";
    } catch (const ValidationBlockingError& e) {
      err << format_validation_summary(e.report) << "\n" << e.what() << "\n"
          << "Génération interrompue : blocage technique non contournable.\n";
      return status(ExitStatus::Blocked);
    } catch (const ValidationAlertError& e) {
      err << format_validation_summary(e.report) << "\n";
      // Alerts about published slugs stop the build before it writes its report. A validation.csv
      // found in the folder would then date from an earlier run, so it is not announced as
      // written.
      bool stability_alert = false;
      for (const auto& a : e.report.alerts()) {
        err << "\n" << a.code << "\n" << a.message << "\n";
        stability_alert = stability_alert || PUBLISHED_SLUG_ALERT_CODES.count(a.code);
      }
      err << e.what() << "\n";
      if (fs::exists(out_dir / "validation.csv") && !stability_alert)
        err << "Rapport écrit : " << (out_dir / "validation.csv").string() << "\n";
      err << "Relancez avec --force pour générer malgré ces alertes.\n";
      return status(ExitStatus::Alerts);
    } catch (const AssetSourceError& e) {
      err << "Dossier des assets invalide : " << e.what() << "\n";
      return status(ExitStatus::Blocked);
    } catch (const OutputFolderRefusedError& e) {
      err << e.what() << "\n";
      return status(ExitStatus::BadInput);
    }

    if (opts.flag("export_onix")) {
      const std::string onix_out = opts.text("onix_out").value_or("");
      const std::string onix_report = opts.text("onix_report").value_or("");
      // A path given by the user is taken as it stands, so a relative one starts from the current
      // directory and not from the output folder.
      const fs::path xml_path = onix_out.empty() ? out_dir / "onix" / "zelq_onix.xml" : fs::path(onix_out);
      const fs::path report_path = onix_report.empty() ? out_dir / "onix" / "zelq_onix_QA.csv" : fs::path(onix_report);
      // A bare file name such as export.xml has no parent, hence no folder to create.
      for (const auto& p : {xml_path, report_path})
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
      // The catalogue sheet the build just read, as the window does: a fixed name would fail on a workbook
      // whose catalogue is named in CONFIG or found by detection.
      const xlsx::Workbook wb = xlsx::Workbook::open(excel_path);
      const std::string books_sheet = detect_books_sheet(wb, load_config(wb, "CONFIG").books_sheet);
      export_onix_py::export_onix_from_excel(excel_path, xml_path, books_sheet, opts.flag("onix_strict"), report_path);
      out << "ONIX écrit : " << xml_path.string() << "\n";
      out << "QA écrit   : " << report_path.string() << "\n";
    }

    // Printed before publishing starts: a run whose upload throws still shows these lines, then
    // ends with status 1.
    out << "OK -> " << out_dir.string() << "\n";
    out << "- validation.csv : " << (out_dir / "validation.csv").string() << "\n";
    out << "- catalogue.json : " << (out_dir / "catalogue.json").string() << "\n";

    if (opts.flag("publish_ftp")) {
      const xlsx::Workbook wb = xlsx::Workbook::open(excel_path);
      SiteConfig cfg = load_config(wb, "CONFIG");
      // The configuration is read afresh here, so the override given to the build has to be
      // applied again.
      if (new_months) cfg.new_months = *new_months;
      FtpTlsOptions tls;
      if (const std::string ca = opts.text("ftp_ca_file").value_or(""); !ca.empty()) tls.ca_file = _resolve_path(ca);
      publish_ftp_observed(cfg, out_dir, tls, observer);
      out << "FTP : publication terminée (si aucun message d'erreur).\n";
    }
  } catch (const std::exception& e) {
    // Not one of the outcomes above: report it and end with status 1.
    err << "Erreur : " << e.what() << "\n";
    return status(ExitStatus::Failure);
  }
  return status(ExitStatus::Done);
}

}  // namespace fendril
