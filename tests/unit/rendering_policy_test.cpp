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

TEST(RenderingPolicy, ProcessorPaintsWhereGlIsSoftware) {
  struct Case {
    std::optional<std::string_view> setting;
    bool software;
    bool render_node;
    bool expected;
  };
  const Case cases[] = {
      {std::nullopt, false, false, true},  // no GPU: llvmpipe composites, Skia paints on the processor
      {std::nullopt, true, true, true},    // software GL asked for
      {std::nullopt, false, true, false},  // a GPU paints
      {"off", false, false, false},        // nothing composited: nothing to choose
      {"auto", false, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paints_with_processor({c.setting, c.software, c.render_node}), c.expected)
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
