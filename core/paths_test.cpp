/*
 * Checks the path helpers with literal paths, so none of the named files or folders has to exist.
 * The home folder is the one thing taken from the machine, and its test compares against whatever
 * os reports.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

#include "core/os.h"

TEST(Paths, InsideFolderGoesByWholeComponents) {
  struct Case {
    const char* path;
    const char* folder;
    bool inside;
  };
  // "/a/bc" against "/a/b" is the case a plain prefix test would get wrong; "/a/b/" ends in an
  // empty component, which must not count as a level.
  for (const Case& c : std::initializer_list<Case>{{"/a/b", "/a/b", true},
                                                   {"/a/b/c.html", "/a/b", true},
                                                   {"/a/b/c", "/a/b/", true},
                                                   {"/a/bc", "/a/b", false},
                                                   {"/a", "/a/b", false},
                                                   {"/x/b", "/a/b", false},
                                                   {"/a/b", "/", true}})
    EXPECT_EQ(core::is_inside_folder(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

TEST(Paths, HomeExpansionOnlyForALeadingTildeWord) {
  const auto home = core::os::home_folder();
  // Without a home folder expand_home returns its text unchanged, so the expectations below could
  // not hold.
  if (!home) GTEST_SKIP() << "no home folder";
  EXPECT_EQ(core::expand_home("~"), *home);
  EXPECT_EQ(core::expand_home("~/"), *home);
  EXPECT_EQ(core::expand_home("~/site/a b"), *home / "site/a b");
  EXPECT_EQ(core::expand_home("~autre/site"), std::filesystem::path("~autre/site"));
  EXPECT_EQ(core::expand_home("/a/~/b"), std::filesystem::path("/a/~/b"));
  EXPECT_EQ(core::expand_home(""), std::filesystem::path());
}

TEST(Paths, LastComponentReadsBothSeparators) {
  // "dossier/" gives an empty name because nothing follows its last separator.
  for (const auto& [name, last] : std::initializer_list<std::pair<const char*, const char*>>{
           {"a.jpg", "a.jpg"}, {"covers/a.jpg", "a.jpg"}, {"covers\\sub\\a.jpg", "a.jpg"},
           {"x\\y/z.png", "z.png"}, {"dossier/", ""}, {"", ""}})
    EXPECT_EQ(core::last_path_component(name), last) << name;
}
