#include "host/core/outside_links.h"

#include <gtest/gtest.h>

#include "tests/support/failure.h"

namespace velira {
namespace {

TEST(OutsideLinks, WebAndMailAddressesOpenTheRestIsRefusedWithAReason) {
  const struct {
    const char* url;
    const char* refusal;  // nullptr: opened
  } cases[] = {
      {"https://example.com", nullptr},
      {"https://example.com/a?b=c#d", nullptr},
      {"HTTPS://Example.COM:8443/", nullptr},
      {"http://example.com/plain", nullptr},
      {"http://[::1]:8080/x", nullptr},
      {"mailto:someone@example.com", nullptr},
      {"MailTo:someone@example.com?subject=Hi&body=line%0D%0Aline", nullptr},
      {"https://example.com/%E2%82%AC", nullptr},
      {"tel:+15550100", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"ftp://example.com/a", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"file:///etc/passwd", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"javascript:alert(1)", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"velira://localhost/about.html", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"/etc/passwd", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"", "only web (http, https) and e-mail (mailto) addresses open outside"},
      {"mailto:", "it names no address"},
      {"https://", "it names no host"},
      {"https:///path", "it names no host"},
      {"https://:443/", "it names no host"},
      {"https:example.com", "it names no host"},
      {"https://user:secret@example.com/", "it holds a user name or password"},
      {"https://example.com@evil.example/", "it holds a user name or password"},
      {"https://user@example.com:8443/x", "it holds a user name or password"},
      {" https://example.com", "it holds spaces or control characters"},
      {"https://example.com/a b", "it holds spaces or control characters"},
      {"https://example.com/\n", "it holds spaces or control characters"},
      {"https://example.com/\x7F", "it holds spaces or control characters"},
      {"https://evil.example\\@example.com", "it holds a backslash"},
      {"https://example.com/\xE2\x80\xAEgpj.exe", "it holds characters that change the direction of text"},
      {"https://example.com/%E2%80%AEfdp.exe", "it holds characters that change the direction of text"},
      {"mailto:a%E2%81%A6b@example.com", "it holds characters that change the direction of text"},
      {"https://example.com/%e2%80%8f", "it holds characters that change the direction of text"},
      {"https://example.com/\xD8\x9C", "it holds characters that change the direction of text"},
      // A document must not make the mail program attach a local file.
      {"mailto:a@example.com?subject=attach&body=attachment", nullptr},
      {"mailto:attach@example.com", nullptr},
      {"mailto:a@example.com?attach=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?subject=Hi&attachment=%2Fhome%2Fu%2F.ssh%2Fid_rsa", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?body=x&ATTACH=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?AttachMent=file:///etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?subject=x;attach=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?%61ttach=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?%41TTACHMENT=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com%3Fattach=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?subject=x%26attach%3D/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?%2561ttach=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:a@example.com?attachments=/etc/passwd", "it asks the mail program to attach a file"},
      {"mailto:?to=a@example.com&attach=/etc/passwd", "it asks the mail program to attach a file"},
  };
  for (const auto& c : cases) {
    const auto refusal = test::failure(check_outside_link(c.url));
    if (c.refusal) {
      ASSERT_TRUE(refusal) << c.url;
      EXPECT_EQ(*refusal, c.refusal) << c.url;
    } else {
      EXPECT_FALSE(refusal) << c.url << ": " << refusal.value_or("");
    }
  }
}

TEST(OutsideLinkFromArgs, TheAddressOrWhatThePageIsTold) {
  EXPECT_EQ(*outside_link_from_args({{"url", "https://example.com/"}}), "https://example.com/");
  EXPECT_EQ(outside_link_from_args({{"url", "file:///etc/passwd"}}).error().message.rfind("Not allowed to open url file:///etc/passwd: ", 0),
            0u);
  EXPECT_EQ(outside_link_from_args({{"url", 7}}).error().message, "Not allowed to open url 7: it is not a string");
  EXPECT_EQ(outside_link_from_args(nlohmann::json::object()).error().message,
            "Not allowed to open url : it is not a string");
}

}  // namespace
}  // namespace velira
