// A mosquitto broker on 127.0.0.1 that asks for TLS (its certificate signed by the test's own CA)
// and a login, with what a subscriber needs to reach it.
#pragma once

#include <string>

#include "tests/support/mosquitto_broker.h"
#include "tests/support/mqtt_subscriber.h"
#include "tests/support/test_certificates.h"

struct SecureBroker {
    static constexpr const char* kUser = "dispatch";
    static constexpr const char* kPassword = "correct horse 42";

    TestCertificates certificates;
    MosquittoBroker broker{BrokerSecurity{.user = kUser,
                                          .password = kPassword,
                                          .caFile = certificates.ca(),
                                          .certFile = certificates.serverCert(),
                                          .keyFile = certificates.serverKey(),
                                          .requireCertificate = false}};

    SubscriberLogin Login() const {
        SubscriberLogin login;
        login.user = kUser;
        login.password = kPassword;
        login.caFile = certificates.ca();
        return login;
    }
};
