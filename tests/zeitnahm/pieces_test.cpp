// The set-up's pure pieces: the protocol-name rule, the group sizes, the finals file name and
// the numbers the settings form accepts.
#include <gtest/gtest.h>

#include "zeitnahm/driverchoice.h"
#include "zeitnahm/flow.h"
#include "zeitnahm/setup.h"

TEST(ZeitnahmPieces, ProtocolExtensionReplacesFromTheFirstPointOfTheLastComponent) {
  const std::pair<const char*, const char*> cases[] = {
      {"rennen", "rennen.pro"},
      {"rennen.txt", "rennen.pro"},
      {"a.b.c", "a.pro"},
      {"rennen.pro", "rennen.pro"},
      // A name that already ends in the extension is kept: a protocol chosen as
      // lauf.15.03.pro must not become lauf.pro (another race, or no file).
      {"lauf.15.03.pro", "lauf.15.03.pro"},
      {"/tmp/a.b/RENNEN.2024.PRO", "/tmp/a.b/RENNEN.2024.PRO"},
      {"/tmp/lauf.d/rennen", "/tmp/lauf.d/rennen.pro"},
      {"/tmp/lauf.d/rennen.x.y", "/tmp/lauf.d/rennen.pro"},
      {"/tmp/.rennen", "/tmp/.rennen.pro"},
      {"", ".pro"},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(withProtocolExtension(name), expected) << name;
}

TEST(ZeitnahmPieces, GroupSizesAreDealtOutOneByOne) {
  struct Case {
    int drivers, groups;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {5, 2, {3, 2}},
      {2, 3, {1, 1, 0}},
      {11, 3, {4, 4, 3}},
      {0, 2, {0, 0}},
      {100, 20, std::vector<int>(20, 5)},
  };
  for (const Case& c : cases) {
    std::array<uint8_t, kMaxGroups> sizes{};
    computeGroupSizes(c.drivers, c.groups, sizes);
    std::vector<int> got(sizes.begin(), sizes.begin() + c.groups);
    EXPECT_EQ(got, c.sizes) << c.drivers << " in " << c.groups;
    for (int g = c.groups; g < kMaxGroups; ++g) EXPECT_EQ(sizes[g], 0);
  }
}

TEST(ZeitnahmPieces, FinalsFileNameReplacesTheLastThreeCharacters) {
  EXPECT_EQ(finalsFileName("RENNEN.pro"), "RENNEN.FIN");
  EXPECT_EQ(finalsFileName("/tmp/a.b/lauf.pro"), "/tmp/a.b/lauf.FIN");
  EXPECT_EQ(finalsFileName("ab"), "FIN");
}

TEST(ZeitnahmPieces, FormAcceptsWholeNumbersWithinTheItemsLimits) {
  std::array<FormItem, kSettingCount> settingsForm;
  setGroupFormDefaults(settingsForm);
  FormItem& groups = settingsForm[0];
  const std::pair<const char*, bool> cases[] = {
      {"2", true},    {" 20", true},  {"21", false}, {"0", false},  {"x", false},
      {"2.5", false}, {"1,5", false}, {"", false},   {"-1", false},
  };
  for (const auto& [value, ok] : cases) {
    groups.value = value;
    EXPECT_EQ(formValueAcceptable(groups), ok) << "groupCount \"" << value << "\"";
  }
  FormItem& title = settingsForm[5];
  title.value = "irgendwas";
  EXPECT_TRUE(formValueAcceptable(title));
  FormItem& track = settingsForm[6];
  track.value = "17.5";
  EXPECT_FALSE(formValueAcceptable(track));
  track.value = "9999";
  EXPECT_TRUE(formValueAcceptable(track));
}
