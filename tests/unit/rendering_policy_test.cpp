#include "host/core/rendering_policy.h"

#include <gtest/gtest.h>

namespace velira {
namespace {

TEST(RenderingPolicy, SettingDecidesAndAutoAsksTheMachine) {
  using enum HardwareAcceleration;
  struct Case {
    std::optional<std::string_view> setting;
    bool software;
    bool render_node;
    HardwareAcceleration expected;
  };
  const Case cases[] = {
      {std::nullopt, false, false, always},  // smooth scrolling by default, GPU or not
      {std::nullopt, true, true, always},
      {"on", false, false, always},
      {"off", false, true, never},           // the user's word
      {"auto", false, true, always},         // a GPU
      {"auto", false, false, never},         // no GPU: software GL would run in the web process
      {"auto", true, true, never},           // software GL asked for
      {"yes", false, false, always},         // not a value: the default
      {"", false, true, always},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_hardware_acceleration({c.setting, c.software, c.render_node}), c.expected)
        << (c.setting ? std::string(*c.setting) : "(unset)") << " software=" << c.software
        << " node=" << c.render_node;
  }
}

TEST(RenderingPolicy, SoftwareFlagReadsAsMesaDoes) {
  EXPECT_FALSE(env_flag_is_true(std::nullopt));
  EXPECT_FALSE(env_flag_is_true(""));
  EXPECT_FALSE(env_flag_is_true("0"));
  EXPECT_FALSE(env_flag_is_true("false"));
  EXPECT_TRUE(env_flag_is_true("1"));
  EXPECT_TRUE(env_flag_is_true("true"));
}

}  // namespace
}  // namespace velira
