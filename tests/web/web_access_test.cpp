// Logins, the token and anonymous viewers, against users files written as the CLI writes them.
#include "web/web_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

class WebAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(WebAccess::AddUser(users_.string(), "alice", "correct horse"));
        ASSERT_FALSE(WebAccess::AddUser(users_.string(), "bob", "battery staple"));
        std::ofstream(token_) << "0123456789abcdef0123\n";
    }

    TempDir dir_;
    std::filesystem::path users_ = dir_ / "users";
    std::filesystem::path token_ = dir_ / "token";
};

TEST_F(WebAccessTest, TheFileHoldsSaltedHashesReadableByItsOwnerAlone) {
    std::ifstream in(users_);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("correct horse"), std::string::npos);
    EXPECT_NE(text.find("alice:"), std::string::npos);
    struct stat status {};
    ASSERT_EQ(::stat(users_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 077, 0u);
    // The same password twice gives two hashes: each has its own salt.
    ASSERT_FALSE(WebAccess::AddUser(users_.string(), "carol", "correct horse"));
    std::ifstream again(users_);
    std::string alice;
    std::string carol;
    for (std::string line; std::getline(again, line);) {
        if (line.rfind("alice:", 0) == 0) alice = line.substr(6);
        if (line.rfind("carol:", 0) == 0) carol = line.substr(6);
    }
    EXPECT_NE(alice, carol);
}

TEST_F(WebAccessTest, LoginsAndTokens) {
    WebAccess access;
    ASSERT_FALSE(access.Load({users_.string(), token_.string(), false, {}, false}));
    EXPECT_TRUE(access.guarded());
    struct Case {
        std::string user, password, token;
        Viewer viewer;
    };
    const std::vector<Case> cases = {
        {"alice", "correct horse", "", Viewer::kKnown},
        {"bob", "battery staple", "", Viewer::kKnown},
        {"alice", "battery staple", "", Viewer::kRefused},
        {"alice", "correct horse ", "", Viewer::kRefused},
        {"mallory", "correct horse", "", Viewer::kRefused},
        {"alice", "", "", Viewer::kRefused},
        {"", "", "0123456789abcdef0123", Viewer::kKnown},
        {"", "", "0123456789abcdef012", Viewer::kRefused},
        {"", "", "0123456789abcdef0124", Viewer::kRefused},
        {"", "", "", Viewer::kRefused},
        // Remembered logins are remembered with their password, not instead of it.
        {"alice", "correct horse", "", Viewer::kKnown},
        {"alice", "wrong", "", Viewer::kRefused},
    };
    for (const Case& test : cases)
        EXPECT_EQ(access.Admit(test.user, test.password, test.token), test.viewer)
            << test.user << " / " << test.password << " / " << test.token;
}

TEST_F(WebAccessTest, AnonymousViewersWhereAllowed) {
    WebAccess open;
    ASSERT_FALSE(open.Load({}));
    EXPECT_FALSE(open.guarded());
    EXPECT_EQ(open.Admit("", "", ""), Viewer::kAnonymous);
    WebAccess allowed;
    ASSERT_FALSE(allowed.Load({users_.string(), std::nullopt, true, {555}, true}));
    EXPECT_EQ(allowed.Admit("", "", ""), Viewer::kAnonymous);
    EXPECT_EQ(allowed.Admit("alice", "nope", ""), Viewer::kRefused);
    EXPECT_TRUE(allowed.HiddenFromAnonymous(555));
    EXPECT_FALSE(allowed.HiddenFromAnonymous(556));
}

TEST_F(WebAccessTest, ChangingAPasswordReplacesTheOldOne) {
    ASSERT_FALSE(WebAccess::AddUser(users_.string(), "alice", "new password"));
    WebAccess access;
    ASSERT_FALSE(access.Load({users_.string(), std::nullopt, false, {}, false}));
    EXPECT_EQ(access.Admit("alice", "correct horse", ""), Viewer::kRefused);
    EXPECT_EQ(access.Admit("alice", "new password", ""), Viewer::kKnown);
    EXPECT_EQ(access.Admit("bob", "battery staple", ""), Viewer::kKnown);
}

TEST_F(WebAccessTest, RefusesBadNamesPasswordsAndFiles) {
    EXPECT_EQ(WebAccess::AddUser(users_.string(), "a:b", "long enough"),
              "a web user's name is 1 to 64 characters, without spaces or colons");
    EXPECT_EQ(WebAccess::AddUser(users_.string(), "", "long enough"),
              "a web user's name is 1 to 64 characters, without spaces or colons");
    EXPECT_EQ(WebAccess::AddUser(users_.string(), "dave", "short"),
              "a web user's password is at least 8 characters");
    EXPECT_TRUE(WebAccess::AddUser((dir_ / "missing" / "users").string(), "dave", "long enough"));
    std::ofstream(dir_ / "short") << "abc\n";
    std::ofstream(dir_ / "bad") << "no colon here\n";
    WebAccess access;
    EXPECT_EQ(access.Load({(dir_ / "none").string(), std::nullopt, false, {}, false}),
              "cannot read the web users file " + (dir_ / "none").string());
    EXPECT_EQ(access.Load({(dir_ / "bad").string(), std::nullopt, false, {}, false}),
              "the web users file " + (dir_ / "bad").string() + " is malformed");
    EXPECT_EQ(access.Load({std::nullopt, (dir_ / "short").string(), false, {}, false}),
              "the web token in " + (dir_ / "short").string() + " is shorter than 16 characters");
}

}  // namespace
