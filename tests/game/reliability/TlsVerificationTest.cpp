// HTTPS peers are always verified, and nothing in the data can switch that off: a server with
// a certificate nobody vouches for gets no request through, whether the address comes from
// the update manifest (with fields that ask for less checking) or from the publisher setting.
// The server is `openssl s_server` on a local port with a certificate made for "localhost".
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "BuildSettings.h"
#include "ReliabilityFixture.h"
#include "core/GameManager.h"
#include "engine/app/Stage.h"
#include "engine/files/Files.h"
#include "engine/net/HttpClient.h"
#include "engine/testing/Driver.h"
#include "publisher/ResourceManager.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

// Binds to port 0 on the loopback address, so the system picks an unused port, and getsockname
// reads back its number. The socket is closed before the return because s_server has to bind the
// same port. A result of 0 means the bind failed.
int freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 0;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // The port is stored in network byte order: 8080 (0x1f90) read unconverted on a little-endian
    // machine would come out as 36895 (0x901f).
    return ntohs(a.sin_port);
}

// A plain TCP connect without a TLS handshake, so it tells whether something listens on the port
// and nothing about the certificate.
bool accepts(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

class TlsVerification : public ::testing::Test {
  protected:
    // The order matters: the certificate and port must exist before the fork, since the child's
    // arguments are built from them, and the driver is made last, once the server accepts
    // connections.
    void SetUp() override {
        cert = dir.file("cert.pem");
        const std::string key = dir.file("key.pem");
        // The certificate is self-signed, so no authority of the system stands behind it, and it
        // names only "localhost". The key is left unencrypted (-nodes), so s_server starts without
        // asking for a passphrase.
        const std::string make =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
            "/CN=localhost -addext subjectAltName=DNS:localhost -keyout " +
            key + " -out " + cert + " >/dev/null 2>&1";
        // A skip returns from here with `server` still -1 and no driver. TearDown runs all the
        // same and has to cope with both.
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a certificate";
        port = freePort();
        ASSERT_GT(port, 0);
        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            const std::string accept = "127.0.0.1:" + std::to_string(port);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert",
                   cert.c_str(), "-key", key.c_str(), "-www", "-quiet", nullptr);
            // Reached only when execlp fails. _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test process.
            _exit(127);
        }
        // Waits at most 100 times 50 ms, about 5 seconds, for the server to listen.
        for (int i = 0; i < 100 && !accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(accepts(port)) << "s_server did not start";

        DriverOptions o;
        o.assetsDir = assets.path();
        o.logToStderr = false;
        driver = std::make_unique<Driver>(o);
    }
    void TearDown() override {
        driver.reset();
        // The guard is essential: kill with -1 would signal every process this user may signal.
        // waitpid then reaps the child so that no zombie is left.
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
    }
    // The host is a parameter so that the same server can be asked for under a name its
    // certificate carries or under one it does not.
    std::string url(const std::string& host, const std::string& path = "/") const {
        return "https://" + host + ":" + std::to_string(port) + path;
    }
    // One GET on `client`, polled until it answers.
    HttpResponse get(HttpClient& client, const std::string& address) {
        HttpResponse got;
        bool done = false;
        HttpRequest r;
        r.url = address;
        r.timeoutSeconds = 10;
        r.callback = [&](HttpClient&, const HttpResponse& response) {
            got = response;
            done = true;
        };
        client.send(std::move(r));
        // The callback sets `done` while the client is polled. The loop gives up after 2000 rounds
        // of 5 ms, about the request's own 10 second timeout, and `got` then keeps its default
        // values.
        for (int i = 0; i < 2000 && !done; ++i) {
            client.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return got;
    }

    testsupport::TempDir dir;
    testsupport::TempDir assets;
    std::string cert;
    int port = 0;
    // -1 until fork succeeds, which tells TearDown that there is no child to stop.
    pid_t server = -1;
    std::unique_ptr<Driver> driver;
};

// The first request is the control: it proves that server, port and certificate work, so the two
// refusals after it come from verification and not from a dead server. Code 0 in those means that
// no HTTP status arrived.
TEST_F(TlsVerification, OnlyATrustedCertificateForTheRightNameGetsThrough) {
    // The server works: with its certificate trusted and its own name, the request succeeds.
    HttpClient trusting;
    trusting.setCaBundle(cert);
    HttpResponse ok = get(trusting, url("localhost"));
    ASSERT_TRUE(ok.succeeded) << ok.error;
    EXPECT_EQ(ok.code, 200);
    // Trusted, but asked for under another name: refused.
    HttpResponse wrongName = get(trusting, url("127.0.0.1"));
    EXPECT_FALSE(wrongName.succeeded);
    EXPECT_EQ(wrongName.code, 0);
    // The game's client trusts only the system's authorities: refused.
    HttpResponse untrusted = get(HttpClient::instance(), url("localhost"));
    EXPECT_FALSE(untrusted.succeeded);
    EXPECT_EQ(untrusted.code, 0);
    EXPECT_TRUE(untrusted.body.empty());
}

TEST_F(TlsVerification, AManifestCannotAskForLessChecking) {
    assets.write("Mivorra/moreGame720.plist", "shipped list");
    // All three remote addresses lead to the test server. The "caBundle" field names the very
    // certificate that makes this server acceptable in the test above, so a client that obeyed it
    // would get its request through.
    assets.write("project.manifest",
                 "{\"version\": \"1.0.0\", \"packageUrl\": \"" + url("localhost", "/u/") +
                     "\", \"remoteManifestUrl\": \"" + url("localhost", "/u/project.manifest") +
                     "\", \"remoteVersionUrl\": \"" + url("localhost", "/u/version.manifest") +
                     "\", \"sslVerify\": false, \"verifyPeer\": false, \"insecure\": true, "
                     "\"caBundle\": \"" +
                     cert + "\", \"assets\": {}}");
    int finished = 0;
    // Registered before the update starts, so that no finish event can be missed.
    Stage::instance().getEventDispatcher().addCustomListener(ResourceManager::EVENT_FINISHED,
                                                             [&](CustomEvent&) { ++finished; });
    ResourceManager::getInstance()->updateAssets("project.manifest");
    ASSERT_TRUE(reliability::runUntil(
        *driver, [&] { return driver->logContains("event->getEventCode():1"); }, 1500));
    EXPECT_EQ(finished, 0);
    // filesBelow answers an empty list for a missing folder too, so this holds whether or not the
    // update created it.
    EXPECT_TRUE(reliability::filesBelow(driver->dataDir() + "Mivorra").empty());
    EXPECT_EQ(Files::instance().readString("Mivorra/moreGame720.plist").value_or(""),
              "shipped list");
}

TEST_F(TlsVerification, ThePublisherServerIsVerifiedToo) {
    GameManager* gm = GameManager::getInstance();
    GameManager::setPublisherServer(url("localhost", ""));
    // Both flags must be false, because once they are set getGameInfo and getPubId send no
    // request.
    gm->gameInfoLoaded = false;
    gm->pubInfoLoaded = false;
    gm->getGameInfo();
    gm->getPubId();
    // The result is kept instead of asserted here: a failing ASSERT would leave the test before
    // the publisher server and the flags are put back for later tests.
    const bool logged = reliability::runUntil(
        *driver, [&] { return driver->logContains("load game false:0"); }, 1500);
    GameManager::setPublisherServer(ap::settings::publisherServer);
    EXPECT_TRUE(logged);
    EXPECT_FALSE(gm->gameInfoLoaded);
    EXPECT_FALSE(gm->pubInfoLoaded);
    gm->gameInfoLoaded = true;
    gm->pubInfoLoaded = true;
}

}  // namespace
