/*
 * Checks the policy header built for the viewer page by taking it apart again and comparing each
 * directive's full source list. The script hashes are asked from the bundle for that same page, so
 * the expected `script-src` follows the bundled page instead of repeating fixed hashes.
 */
#include "host/core/content_security_policy.h"

#include "host/core/bundle.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace velira {
namespace {

// Splits at `;` and then at white space: `font-src 'self' data:` gives the key `font-src` with two
// sources, in the order written.
std::map<std::string, std::vector<std::string>> parse(const std::string& header) {
  std::map<std::string, std::vector<std::string>> directives;
  std::stringstream all(header);
  std::string directive;
  while (std::getline(all, directive, ';')) {
    std::stringstream words(directive);
    std::string name, source;
    words >> name;
    // Browsers keep the first of two directives with one name and ignore the second, so a repeat
    // would silently lose its sources.
    EXPECT_FALSE(directives.contains(name)) << "twice: " << name;
    auto& sources = directives[name];
    while (words >> source) sources.push_back(source);
  }
  return directives;
}

TEST(ContentSecurityPolicy, PageHeaderHasEightDirectivesAndTheScriptHashes) {
  const Bundle bundle;
  const auto hashes = bundle.script_hashes_for_page("/web/viewer.html");
  const auto directives = parse(policy_header(config::content_security_policy(), hashes));
  // The count catches an added directive that none of the comparisons below would look at.
  ASSERT_EQ(directives.size(), 8u);

  // Order matters in this comparison: the fixed sources come first, then the hashes as the bundle
  // lists them.
  std::vector<std::string> script_src{"'self'", "'wasm-unsafe-eval'"};
  script_src.insert(script_src.end(), hashes.begin(), hashes.end());
  EXPECT_EQ(directives.at("script-src"), script_src);
  EXPECT_EQ(directives.at("style-src"), (std::vector<std::string>{"'self'", "'unsafe-inline'"}));
  EXPECT_EQ(directives.at("default-src"), (std::vector<std::string>{"'self'"}));
  EXPECT_EQ(directives.at("connect-src"),
            (std::vector<std::string>{"'self'", "velira-ipc:", "blob:", "data:", "velira-file:"}));
  EXPECT_EQ(directives.at("img-src"), (std::vector<std::string>{"'self'", "blob:", "data:", "velira-file:"}));
  // The HTTP forms other web views use would be real requests to localhost here.
  EXPECT_EQ(policy_header(config::content_security_policy(), hashes).find("http:"), std::string::npos);
  EXPECT_EQ(directives.at("worker-src"), (std::vector<std::string>{"'self'", "blob:"}));
  EXPECT_EQ(directives.at("font-src"), (std::vector<std::string>{"'self'", "data:"}));
  EXPECT_EQ(directives.at("media-src"), (std::vector<std::string>{"blob:"}));
}

}  // namespace
}  // namespace velira
