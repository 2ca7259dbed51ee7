// Certificates for one TLS test, made by the test with the openssl command (run as a child with
// an argument vector, no shell): a CA, the broker's certificate it signs for 127.0.0.1, a client
// certificate it signs, and a second CA that signed none of them. Small EC keys, valid one day.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

class TestCertificates {
  public:
    TestCertificates() {
        MakeCa("ca");
        MakeCa("other-ca");
        MakeSigned("server", "127.0.0.1", "subjectAltName=IP:127.0.0.1");
        MakeSigned("client", "pelorand-test-client", "extendedKeyUsage=clientAuth");
    }

    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    std::string ca() const { return File("ca.crt"); }
    std::string otherCa() const { return File("other-ca.crt"); }
    std::string serverCert() const { return File("server.crt"); }
    std::string serverKey() const { return File("server.key"); }
    std::string clientCert() const { return File("client.crt"); }
    std::string clientKey() const { return File("client.key"); }

  private:
    static void Run(const std::vector<std::string>& args) {
        std::vector<char*> argv;
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // openssl's chatter is not the test's output.
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int failed = ::posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error("cannot run openssl");
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("openssl failed: " + args[1]);
    }

    void MakeCa(const std::string& name) {
        Run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
             "-nodes", "-days", "1", "-subj", "/CN=Pelorand test " + name, "-keyout",
             File(name + ".key"), "-out", File(name + ".crt")});
    }

    void MakeSigned(const std::string& name, const std::string& commonName,
                    const std::string& extension) {
        Run({"openssl",
             "req",
             "-x509",
             "-newkey",
             "ec",
             "-pkeyopt",
             "ec_paramgen_curve:prime256v1",
             "-nodes",
             "-days",
             "1",
             "-subj",
             "/CN=" + commonName,
             "-addext",
             extension,
             "-CA",
             ca(),
             "-CAkey",
             File("ca.key"),
             "-keyout",
             File(name + ".key"),
             "-out",
             File(name + ".crt")});
    }

    TempDir dir_;
};
