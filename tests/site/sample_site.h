#pragma once
// A generated sample site for the browser, validator and benchmark runs: loaded tables built in
// memory (no workbook), written through the page builders in the build's order.
#include <cstddef>
#include <filesystem>

#include "core/table.h"
#include "fendril/workbook/data_models.h"

namespace sample_site {

struct Options {
  std::size_t books = 40;
  // Books of the first collection (its page shows the progressive grid beyond 60).
  std::size_t first_collection_books = 8;
  std::size_t news = 5;
  // Script elements, event attributes, javascript: links and quote-breaking text everywhere.
  bool hostile = false;
};

struct Data {
  fendril::SiteConfig cfg;
  core::Table books, collections, revues, pages, contacts, actualites;
};

Data make_data(const Options& options);
// Four small cover images cover-0.png .. cover-3.png; the books use them in turn.
void write_covers(const std::filesystem::path& dir);
// Writes the whole site into out_dir (covers copied from covers_dir).
void generate(const Data& data, const std::filesystem::path& covers_dir, const std::filesystem::path& out_dir);
// The HTML pages only, from tables already loaded and covers already in place.
void generate_pages(const Data& data, const std::filesystem::path& out_dir);

}  // namespace sample_site
