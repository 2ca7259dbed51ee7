// pelorand-cli's web view options, run as a user runs them: wrong usage, users added from
// standard input, and the refusals that end the program before it serves.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/cli_runner.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(CliServe, WrongUsageIsRefused) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--serve", "8080"}, "--serve requires --archive"},
        {{"--archive", "a.db", "--serve", "test.wav"},
         "--serve takes [ADDRESS:]PORT, such as 8080 or 0.0.0.0:8080: test.wav"},
        {{"--archive", "a.db", "--serve", "99999"}, "--serve takes [ADDRESS:]PORT"},
        {{"--archive", "a.db", "--serve", "8080", "--list"}, "excludes"},
        {{"--archive", "a.db", "--serve-public"}, "--serve-public requires --serve"},
        {{"--archive", "a.db", "--serve", "8080", "--serve-cert", "c.pem"},
         "--serve-cert requires --serve-key"},
        {{"--add-web-user", "alice"}, "--add-web-user requires --serve-users"},
        {{"--archive", "a.db", "--serve", "8080", "--serve-hide-ric", "x1"}, "not a RIC: x1"},
    };
    for (const Case& test : cases) {
        const CliResult result = RunCli(test.args, dir.path());
        EXPECT_EQ(result.status, 2) << test.args.back();
        EXPECT_NE(result.err.find(test.error), std::string::npos) << result.err;
    }
}

TEST(CliServe, AddsUsersFromStandardInput) {
    TempDir dir;
    std::ofstream(dir / "password") << "correct horse\n";
    std::ofstream(dir / "short") << "short\n";
    CliResult added =
        RunCli({"--serve-users", "users", "--add-web-user", "alice"}, dir.path(), dir / "password");
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(added.err, "");
    const std::string users = ReadWholeFile(dir / "users");
    EXPECT_EQ(users.rfind("alice:", 0), 0u) << users;
    EXPECT_EQ(users.find("correct horse"), std::string::npos);
    const CliResult refused =
        RunCli({"--serve-users", "users", "--add-web-user", "bob"}, dir.path(), dir / "short");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "pelorand-cli: a web user's password is at least 8 characters\n");
    EXPECT_EQ(ReadWholeFile(dir / "users"), users);
}

TEST(CliServe, RefusesToStartWhereItMustNot) {
    TempDir dir;
    std::ofstream(dir / "token") << "short\n";
    // A port this test holds.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(held, 1), 0);
    socklen_t length = sizeof address;
    ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string port = std::to_string(ntohs(address.sin_port));
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"--archive", "a.db", "--serve", "0.0.0.0:" + port},
         "pelorand-cli: will not serve on 0.0.0.0 without a login or a token: add a user with "
         "pelorand-cli --serve-users FILE --add-web-user NAME, or give --serve-token-file FILE\n"},
        {{"--archive", "a.db", "--serve", "127.0.0.1:" + port},
         "pelorand-cli: cannot listen on 127.0.0.1 port " + port +
             " (in use, or not an address of this host)\n"},
        {{"--archive", "a.db", "--serve", "8080", "--serve-token-file", "token"},
         "pelorand-cli: the web token in token is shorter than 16 characters\n"},
        {{"--archive", "a.db", "--serve", "8080", "--serve-users", "missing"},
         "pelorand-cli: cannot read the web users file missing\n"},
    };
    for (const Case& test : cases) {
        const CliResult result = RunCli(test.args, dir.path());
        EXPECT_EQ(result.status, 1) << test.error;
        EXPECT_EQ(result.err, test.error);
    }
    ::close(held);
}

}  // namespace
