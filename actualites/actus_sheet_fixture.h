/*
 * Edits an existing workbook in place. The workbook part, its relationships and the content-type
 * table are read through xlsx::Package and changed as XML in memory, then written back together
 * with a generated worksheet in one libzip commit. The three changed parts go back under the entry
 * names the archive already uses, so each one is replaced and not stored a second time. All
 * reading ends, and the package is released, before the zip is rewritten.
 */
#pragma once
// Test helper: gives a real workbook an ACTUS sheet at zip level (a new worksheet part, its content
// type, its relationship and its <sheet> entry), in the workbook's own namespaces, so the store can
// be run on files written by other programs.
#include <zip.h>

#include <pugixml.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "xlsx/package.h"

namespace actualites::testing {

// Replaces or adds entries of a zip file in one pass.
inline void put_zip_entries(const std::filesystem::path& path, const std::map<std::string, std::string>& entries) {
  int err = 0;
  // Flag 0 opens an existing archive without creating one, so a missing file ends in the throw
  // below.
  zip_t* z = zip_open(path.c_str(), 0, &err);
  if (!z) throw std::runtime_error("not a zip: " + path.string());
  for (const auto& [name, content] : entries) {
    // The last argument 0 leaves the buffer with the caller: libzip neither copies nor frees it,
    // and reads it only in zip_close. The strings in entries must therefore live until the close.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    // Without ZIP_FL_OVERWRITE, adding a name that is already in the archive fails.
    if (zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) < 0)
      throw std::runtime_error("zip add " + name);
  }
  // Nothing reaches the disk before this call, so it is also where write errors show up.
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
}

// The raw entry name under which a part is stored (backslashes and case as the writer chose).
inline std::string stored_name(const xlsx::Package& package, const std::string& part) {
  // Both names are normalised for the comparison, but the raw one is returned, as put_zip_entries
  // needs the archive's exact spelling to replace an entry.
  for (const auto& name : package.entry_names())
    if (xlsx::normalise_part_name(name) == xlsx::normalise_part_name(part)) return name;
  throw std::runtime_error("no entry " + part);
}

// rows_xml: the <row> elements after the header row (written in the sheet's namespace, unprefixed).
// Returns the new sheet's part name.
inline std::string add_actus_sheet(const std::filesystem::path& path, const std::string& rows_xml) {
  auto package = xlsx::Package::open(path);
  std::string workbook_part;
  for (const auto& rel : package->relationships(""))
    if (xlsx::relationship_kind(rel.type) == "officeDocument") workbook_part = rel.target;
  // For xl/workbook.xml, dir is "xl/" and the relationships part is xl/_rels/workbook.xml.rels. A
  // workbook at the root gives an empty dir.
  auto slash = workbook_part.rfind('/');
  std::string dir = slash == std::string::npos ? "" : workbook_part.substr(0, slash + 1);
  std::string rels_part = dir + "_rels/" + workbook_part.substr(dir.size()) + ".rels";

  std::string worksheet_type, main_ns;
  // The type is copied from an existing sheet because transitional and strict files use different
  // URIs for it.
  for (const auto& rel : package->relationships(workbook_part))
    if (xlsx::relationship_kind(rel.type) == "worksheet") worksheet_type = rel.type;
  if (worksheet_type.empty()) throw std::runtime_error("no worksheet relationship");

  pugi::xml_document workbook;
  std::string workbook_name = stored_name(*package, workbook_part);
  std::string workbook_text = package->read_part(workbook_part);
  workbook.load_buffer(workbook_text.data(), workbook_text.size(), pugi::parse_default);
  pugi::xml_node root = workbook.document_element();
  std::string root_name = root.name();
  // A root named x:workbook gives the prefix "x:" and the namespace in xmlns:x; a plain workbook
  // root gives an empty prefix and xmlns.
  std::string prefix = root_name.find(':') == std::string::npos ? "" : root_name.substr(0, root_name.find(':') + 1);
  main_ns = root.attribute(prefix.empty() ? "xmlns" : ("xmlns:" + prefix.substr(0, prefix.size() - 1)).c_str()).value();
  pugi::xml_node sheets = root.child((prefix + "sheets").c_str());
  int max_id = 0;
  std::string id_attribute = "r:id";
  pugi::xml_node last_sheet;
  for (pugi::xml_node s : sheets.children()) {
    // Sheet ids must be unique: with ids 1 and 4 present, the new sheet gets 5.
    max_id = std::max(max_id, s.attribute("sheetId").as_int());
    // The relationship attribute may use another prefix than r, so its name is taken from the
    // existing sheets. The colon keeps sheetId from matching.
    for (pugi::xml_attribute a : s.attributes())
      if (std::string(a.name()).ends_with(":id")) id_attribute = a.name();
    last_sheet = s;
  }
  pugi::xml_node sheet = sheets.append_child((prefix + "sheet").c_str());
  // Some writers declare the relationships prefix on each <sheet>.
  for (pugi::xml_attribute a : last_sheet.attributes())
    if (std::string(a.name()).starts_with("xmlns")) sheet.append_attribute(a.name()) = a.value();
  sheet.append_attribute("name") = "ACTUS";
  sheet.append_attribute("sheetId") = max_id + 1;
  // Must equal the Id of the Relationship added below, which leads from this entry to the
  // worksheet part.
  sheet.append_attribute(id_attribute.c_str()) = "rIdActusTest";
  // parse_default drops the declaration on loading and the save flags suppress pugixml's own, so
  // this one is written by hand ahead of each document.
  const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const auto flags = pugi::format_raw | pugi::format_no_declaration;
  std::ostringstream workbook_xml;
  workbook_xml << declaration;
  workbook.save(workbook_xml, "", flags);

  std::string rels_name = stored_name(*package, rels_part);
  pugi::xml_document rels;
  std::string rels_text = package->read_part(rels_part);
  rels.load_buffer(rels_text.data(), rels_text.size(), pugi::parse_default);
  pugi::xml_node rel = rels.document_element().append_child("Relationship");
  rel.append_attribute("Id") = "rIdActusTest";
  rel.append_attribute("Type") = worksheet_type.c_str();
  // Relative to the workbook's folder, whereas the content-type override below needs the full part
  // name with a leading slash.
  rel.append_attribute("Target") = "worksheets/actus_test.xml";
  std::ostringstream rels_xml;
  rels_xml << declaration;
  rels.save(rels_xml, "", flags);

  std::string types_name = stored_name(*package, "[Content_Types].xml");
  pugi::xml_document types;
  std::string types_text = package->read_part("[Content_Types].xml");
  types.load_buffer(types_text.data(), types_text.size(), pugi::parse_default);
  pugi::xml_node over = types.document_element().append_child("Override");
  over.append_attribute("PartName") = ("/" + dir + "worksheets/actus_test.xml").c_str();
  over.append_attribute("ContentType") = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  std::ostringstream types_xml;
  types_xml << declaration;
  types.save(types_xml, "", flags);

  std::string header;
  const char* headers[] = {"Titre", "Texte", "Date", "Image", "Actif", "ISBN", "Lien"};
  // Columns run from A1 (c = 0) to G1 (c = 6). Inline strings keep the text in the cell, so the
  // shared string table needs no change.
  for (int c = 0; c < 7; ++c)
    header += std::string("<c r=\"") + static_cast<char>('A' + c) + "1\" t=\"inlineStr\"><is><t>" + headers[c] + "</t></is></c>";
  // rows_xml is inserted as it stands: the caller escapes its text and numbers its rows from 2,
  // after the header.
  std::string sheet_xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"" + main_ns +
                          "\"><dimension ref=\"A1:G1\"/><sheetData><row r=\"1\">" + header + "</row>" + rows_xml +
                          "</sheetData></worksheet>";
  package.reset();
  // An archive that stores xl\workbook.xml gets xl\worksheets\actus_test.xml, so the new entry
  // follows the same separator as the others.
  std::string sep = workbook_name.find('\\') != std::string::npos ? "\\" : "/";
  std::string sheet_name = dir + "worksheets/actus_test.xml";
  if (sep == "\\") std::replace(sheet_name.begin(), sheet_name.end(), '/', '\\');
  put_zip_entries(path, {{workbook_name, workbook_xml.str()},
                         {rels_name, rels_xml.str()},
                         {types_name, types_xml.str()},
                         {sheet_name, sheet_xml}});
  return xlsx::normalise_part_name(sheet_name);
}

}  // namespace actualites::testing
