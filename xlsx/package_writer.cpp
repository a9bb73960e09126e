// Package::rewritten: the writer's half of the container.
#include <fmt/format.h>
#include <zip.h>

#include "xlsx/package.h"

namespace xlsx {

namespace {

// Ties the error state to a scope, so it is released on each way out of rewritten, throws
// included.
struct ZipError {
  zip_error_t error;
  ZipError() { zip_error_init(&error); }
  ~ZipError() { zip_error_fini(&error); }
};

}  // namespace

// Builds the new archive in a memory buffer, entry by entry, then reads the buffer back into a
// string; the open archive is only read. Keys of replaced_parts must already be normalised:
// "XL/a.xml" would satisfy has_part, so it would not be added, yet would never match the lookup by
// normalised name.
std::string Package::rewritten(const std::map<std::string, std::string>& replaced_parts) const {
  auto fail = [&](std::string_view what, const char* detail) {
    return WorkbookError(WorkbookError::Reason::DamagedPart,
                         fmt::format("Le classeur « {} » n'a pas pu être réécrit ({} : {}).", path_.string(), what,
                                     detail ? detail : "erreur inconnue"));
  };
  ZipError error;
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error.error);
  if (!buffer) throw fail("mémoire", zip_error_strerror(&error.error));
  zip_t* out = zip_open_from_source(buffer, ZIP_TRUNCATE, &error.error);
  if (!out) {
    zip_source_free(buffer);
    throw fail("archive", zip_error_strerror(&error.error));
  }
  zip_source_keep(buffer);  // it must outlive zip_close, which writes into it
  // The message is built first because zip_discard destroys out, which holds the error. Freeing
  // the buffer last gives up the reference taken by zip_source_keep.
  auto abandon = [&](std::string_view what) {
    WorkbookError e = fail(what, zip_error_strerror(zip_get_error(out)));
    zip_discard(out);
    zip_source_free(buffer);
    return e;
  };

  std::map<std::string, const std::string*> to_add;
  for (const auto& [name, content] : replaced_parts)
    if (!has_part(name)) to_add[name] = &content;
  zip_int64_t count = zip_get_num_entries(zip_, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    auto index = static_cast<zip_uint64_t>(i);
    const char* name = zip_get_name(zip_, index, ZIP_FL_ENC_RAW);
    if (!name) throw abandon("nom d'entrée");
    // Neither kind of source copies its data here: one points into replaced_parts, the other reads
    // from zip_, and zip_close consumes both. Until then the two must stay alive and unchanged.
    zip_source_t* source = nullptr;
    auto replaced = replaced_parts.find(normalise_part_name(name));
    if (replaced != replaced_parts.end())
      source = zip_source_buffer(out, replaced->second.data(), replaced->second.size(), 0);
    else
      source = zip_source_zip(out, zip_, index, ZIP_FL_COMPRESSED, 0, -1);
    if (!source) throw abandon(name);
    zip_int64_t added = zip_file_add(out, name, source, ZIP_FL_ENC_GUESS);
    if (added < 0) {
      // libzip takes over a source only when zip_file_add succeeds; after a failure it still has
      // to be freed here.
      zip_source_free(source);
      throw abandon(name);
    }
    auto at = static_cast<zip_uint64_t>(added);
    zip_stat_t st;
    bool stat = zip_stat_index(zip_, index, 0, &st) == 0;
    // A copied entry keeps its method, so that libzip takes its bytes as they are (a stored one would
    // otherwise be deflated).
    if (replaced != replaced_parts.end()) zip_set_file_compression(out, at, ZIP_CM_DEFLATE, 0);
    else if (stat && (st.valid & ZIP_STAT_COMP_METHOD)) zip_set_file_compression(out, at, static_cast<zip_int32_t>(st.comp_method), 0);
    // Replaced entries keep the old time and attributes too, since these steps run for both kinds.
    if (stat && (st.valid & ZIP_STAT_MTIME)) zip_file_set_mtime(out, at, st.mtime, 0);
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip_, index, 0, &system, &attributes) == 0)
      zip_file_set_external_attributes(out, at, 0, system, attributes);
  }
  for (const auto& [name, content] : to_add) {
    zip_source_t* source = zip_source_buffer(out, content->data(), content->size(), 0);
    zip_int64_t added = source ? zip_file_add(out, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
    if (added < 0) {
      if (source) zip_source_free(source);
      throw abandon(name);
    }
    zip_set_file_compression(out, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 0);
  }
  // The entries are actually written here, into buffer. On failure out stays open, so abandon can
  // still discard it.
  if (zip_close(out) != 0) throw abandon("écriture");

  std::string bytes;
  if (zip_source_open(buffer) != 0) {
    zip_source_free(buffer);
    throw fail("lecture", "tampon");
  }
  char chunk[1 << 16];
  zip_int64_t n = 0;
  while ((n = zip_source_read(buffer, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  zip_source_close(buffer);
  zip_source_free(buffer);
  // Tested after the buffer is released, so that a read error does not leak it.
  if (n < 0) throw fail("lecture", "tampon");
  return bytes;
}

}  // namespace xlsx
