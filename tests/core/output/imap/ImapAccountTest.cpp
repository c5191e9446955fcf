#include "marrowgate/ImapAccount.h"

#include "marrowgate/ConversionError.h"
#include "support/ErrorOf.h"

#include <gtest/gtest.h>

namespace marrowgate::test {
namespace {

TEST(ImapAccountTest, ReadsTheUrl) {
    const ImapAccount tls = ImapAccount::Parse("imaps://ann%40example.com@mail.example.com/");
    EXPECT_TRUE(tls.implicitTls);
    EXPECT_EQ(tls.user, "ann@example.com");
    EXPECT_EQ(tls.host, "mail.example.com");
    EXPECT_EQ(tls.port, 993);
    EXPECT_EQ(tls.folder, "");
    EXPECT_EQ(tls.ServerUrl(), "imaps://mail.example.com:993/");
    EXPECT_EQ(tls.Display(), "ann@example.com@mail.example.com");

    const ImapAccount plain = ImapAccount::Parse("imap://bob@[::1]:10143/Old%20Mail/2010/");
    EXPECT_FALSE(plain.implicitTls);
    EXPECT_EQ(plain.host, "[::1]");
    EXPECT_EQ(plain.port, 10143);
    EXPECT_EQ(plain.folder, "Old Mail/2010");
    EXPECT_EQ(plain.Display(), "bob@[::1]:10143");
    EXPECT_EQ(ImapAccount::Parse("imap://bob@host").port, 143);
}

// The folder of an account's ledger: one name whatever the system, the same
// for either way of connecting to the usual port and for the host's case.
TEST(ImapAccountTest, FileNameKeepsToSafeBytes) {
    EXPECT_EQ(ImapAccount::Parse("imaps://ann%40example.com@Mail.Example.com/Old/").FileName(),
              "ann@example.com@mail.example.com");
    EXPECT_EQ(ImapAccount::Parse("imap://ann%40example.com@mail.example.com").FileName(),
              "ann@example.com@mail.example.com");
    EXPECT_EQ(ImapAccount::Parse("imap://b%2Fo%3Ab@[::1]:10143/").FileName(),
              "b%2Fo%3Ab@%5B%3A%3A1%5D%3A10143");
    EXPECT_EQ(ImapAccount::Parse("imaps://ann@host.example./").FileName(), "ann@host.example%2E");
}

TEST(ImapAccountTest, RefusesWhatIsNoAccount) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://ann@host/", "must start with imaps://"},
        {"imaps://host/", "names no user"},
        {"imaps://ann:secret@host/", "a password does not go into the URL"},
        {"imaps://ann@host:99999/", "cannot be read"},
        {"imaps://ann@host:0/", "port"},
    };
    for (const auto& [url, reason] : cases) {
        const std::string error = ErrorOf<ConversionError>([&] { ImapAccount::Parse(url); });
        EXPECT_NE(error.find(reason), std::string::npos) << url << ": " << error;
    }
    EXPECT_TRUE(ImapAccount::LooksLikeUrl("imaps://a@b"));
    EXPECT_FALSE(ImapAccount::LooksLikeUrl("/home/ann/out"));
}

} // namespace
} // namespace marrowgate::test
