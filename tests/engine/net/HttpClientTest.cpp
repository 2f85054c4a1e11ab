/*
 * Runs HttpClient against small servers on the loopback interface and checks what its callbacks
 * report: status, body, error text, redirects, size caps, cancellation and TLS verification. The
 * fixture holds one scripted server, one client and one log capture, built anew for each test. A
 * test scripts a reply under a path, sends a request, and then polls the client, because callbacks
 * are delivered from poll and not from send. The HTTPS test instead starts an openssl child
 * process with a throwaway certificate, and is skipped when that process does not come up.
 */
#include "engine/net/HttpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "NetTestUtil.h"
#include "tests/support/LoopbackServer.h"

using engine::HttpClient;
using engine::HttpMethod;
using engine::HttpRequest;
using engine::HttpResponse;
using testsupport::LoopbackServer;
using testsupport::Reply;

namespace {

// The two helpers turn the callback interface into a plain return value, so most tests read as one
// call followed by checks. Tests that look at callback timing or cancellation use the client
// directly.
class HttpClientTest : public ::testing::Test {
  protected:
    // Sends a GET and waits (bounded) for its one callback.
    std::optional<HttpResponse> fetch(HttpRequest req) {
        // Stays empty if no callback arrives before polling ends, which is why callers assert on
        // the result before dereferencing it.
        std::optional<HttpResponse> got;
        int calls = 0;
        // Replaces a callback the caller may have set. It holds references to locals of this
        // function, so it has to run before fetch returns.
        req.callback = [&](HttpClient&, const HttpResponse& r) {
            got = r;
            ++calls;
        };
        client.send(std::move(req));
        nettest::pollIdle(client);
        // Zero calls is allowed here and shows up as an empty result; a second call is what this
        // line catches.
        EXPECT_LE(calls, 1);
        return got;
    }
    // Every request made here carries the same tag, which the first test expects back in the
    // response. The body cap is left at its default, so the client-wide cap is what applies.
    std::optional<HttpResponse> get(const std::string& url, double timeout = 10.0) {
        HttpRequest req;
        req.url = url;
        req.timeoutSeconds = timeout;
        req.tag = "GET test1";
        return fetch(std::move(req));
    }

    // Members are destroyed in reverse order, so the client goes away before the server it may
    // still be connected to.
    LoopbackServer server;
    HttpClient client;
    nettest::LogCapture logs;
};

TEST_F(HttpClientTest, GetReturnsBodyCodeAndTag) {
    ASSERT_NE(server.port(), 0);
    server.set("/pubinfo.txt", "a;b;c;d");
    auto r = get(server.url("/pubinfo.txt"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded);
    EXPECT_EQ(r->code, 200);
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "a;b;c;d");
    EXPECT_EQ(r->tag, "GET test1");
    EXPECT_TRUE(r->error.empty());
}

TEST_F(HttpClientTest, ErrorStatusesFailButKeepCodeAndBody) {
    // Both rounds use the same path, so the second set has to replace the first reply for the 500
    // round to pass.
    for (int status : {404, 500}) {
        SCOPED_TRACE(status);
        server.set("/x", "error page", status);
        auto r = get(server.url("/x"));
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->succeeded);
        EXPECT_EQ(r->code, status);
        EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "error page");
        EXPECT_FALSE(r->error.empty());
    }
}

// With no usable HTTP answer the code must be 0, which tells these failures apart from a 404 or
// 500 that did arrive.
TEST_F(HttpClientTest, BrokenServersGiveAFailureWithoutStatus) {
    struct Case {
        const char* name;
        Reply reply;
        double timeout;
    };
    Reply drop;
    drop.kind = Reply::Kind::Drop;
    Reply garbage;
    garbage.kind = Reply::Kind::Garbage;
    garbage.body = "zzzz";
    Reply slow;
    // The 4000 ms delay is far beyond the 0.3 s timeout of this case, so the timeout ends it. The
    // other two cases get 10 s, leaving room for the connection error itself to be what fails
    // them.
    slow.delayMs = 4000;
    slow.body = "late";
    for (const Case& c :
         {Case{"drop", drop, 10.0}, Case{"garbage", garbage, 10.0}, Case{"slow", slow, 0.3}}) {
        SCOPED_TRACE(c.name);
        server.set("/broken", c.reply);
        auto r = get(server.url("/broken"), c.timeout);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->succeeded);
        EXPECT_EQ(r->code, 0);
        EXPECT_FALSE(r->error.empty());
    }
}

TEST_F(HttpClientTest, OnlyHttpAddressesAreFetchedAndFailureComesFromPoll) {
    // The last two entries are well-formed http(s) addresses that fail on the host alone. The
    // final one adds a user part, upper case, a trailing dot and a port, so a plain suffix test on
    // the whole address would miss it.
    for (const char* url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "http://",
          "https:///path", "127.0.0.1/x", "http://127.0.0.1/a b",
          "https://publisher.example.invalid/pubinfo.txt", "http://user@HOST.INVALID.:8080/x"}) {
        SCOPED_TRACE(url);
        bool called = false;
        HttpResponse got;
        HttpRequest req;
        req.url = url;
        // The helper is not used here because it polls at once, and this test must look between
        // send and poll.
        req.callback = [&](HttpClient&, const HttpResponse& r) {
            called = true;
            got = r;
        };
        client.send(std::move(req));
        EXPECT_FALSE(called) << "callbacks run only inside poll";
        // A single poll has to be enough, since these failures need no network traffic.
        client.poll();
        EXPECT_TRUE(called);
        EXPECT_FALSE(got.succeeded);
        EXPECT_FALSE(got.error.empty());
    }
    // The fixture's capture spans the whole loop, so these messages may come from whichever
    // address triggered them.
    EXPECT_TRUE(logs.contains("only http:// and https://"));
    EXPECT_TRUE(logs.contains("the .invalid domain never resolves"));
    // The scheme comparison must ignore case.
    EXPECT_TRUE(HttpClient::isHttpUrl("HTTPS://Example.org/x"));
}

TEST_F(HttpClientTest, RedirectsFollowHttpOnlyAndAtMostFive) {
    Reply toFile;
    toFile.status = 302;
    toFile.headers = {{"Location", "file:///etc/passwd"}};
    server.set("/to-file", toFile);
    auto r = get(server.url("/to-file"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->succeeded);
    // Checks that the local file was not read: a password file would normally contain "root:".
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()).find("root:"), std::string::npos);

    Reply hop;
    hop.status = 301;
    // A Location without scheme or host is resolved against the address that sent it.
    hop.headers = {{"Location", "/final"}};
    server.set("/hop", hop);
    server.set("/final", "arrived");
    r = get(server.url("/hop"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded);
    EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "arrived");

    // /r0 -> /r1 -> ... ; six hops are one too many.
    for (int i = 0; i < 6; ++i) {
        // The loop scripts /r0 to /r5, the last one pointing at /r6. Starting at /r0 therefore
        // takes six redirects, and starting at /r1 takes five.
        Reply next;
        next.status = 302;
        next.headers = {{"Location", "/r" + std::to_string(i + 1)}};
        server.set("/r" + std::to_string(i), next);
    }
    server.set("/r6", "too far");
    r = get(server.url("/r0"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->succeeded);
    // The limit has to stop the client before the sixth hop is requested, not merely discard its
    // answer.
    EXPECT_EQ(server.count("/r6"), 0);
    r = get(server.url("/r1"));  // five hops are fine
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded);
}

// A redirect is followed only to the request's own scheme, host and port: an answer cannot
// send a request to another server.
TEST_F(HttpClientTest, RedirectsStayOnTheSameSchemeHostAndPort) {
    // Listens on its own port, so it differs from the fixture's server by port alone.
    LoopbackServer elsewhere;
    ASSERT_NE(elsewhere.port(), 0);
    elsewhere.set("/final", "from elsewhere");
    server.set("/final", "arrived");
    struct Case {
        const char* what;
        std::string location;
        bool followed;
    } cases[] = {
        {"a path on the same server", "/final", true},
        {"the same server spelled in full", server.url("/final"), true},
        {"the same host on another port", elsewhere.url("/final"), false},
        {"another host name for the same machine",
         "http://localhost:" + std::to_string(server.port()) + "/final", false},
        {"another scheme", "https://127.0.0.1:" + std::to_string(server.port()) + "/final", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply hop;
        hop.status = 302;
        hop.headers = {{"Location", c.location}};
        server.set("/hop", hop);
        // Followed cases do request /final, so the record is emptied to let the count below speak
        // for this case only.
        server.clearRequests();
        // A fresh capture per case keeps a refusal logged in an earlier round from satisfying the
        // check below.
        nettest::LogCapture log;
        auto r = get(server.url("/hop"));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->succeeded, c.followed) << r->error;
        if (c.followed) {
            EXPECT_EQ(std::string(r->body.begin(), r->body.end()), "arrived");
        } else {
            EXPECT_TRUE(r->body.empty());
            EXPECT_NE(r->error.find("refused"), std::string::npos) << r->error;
            EXPECT_TRUE(log.contains("refused")) << "a refused redirect is logged";
            EXPECT_EQ(server.count("/final"), 0);
        }
    }
    // This server's record is not cleared between cases, so the total covers the whole table.
    EXPECT_EQ(elsewhere.total(), 0) << "nothing was sent to the other server";

    // After a POST, 303 goes on as a GET; 307 keeps the POST and its body.
    server.set("/posted", "seen");
    for (int status : {303, 307}) {
        Reply hop;
        hop.status = status;
        hop.headers = {{"Location", "/posted"}};
        server.set("/form", hop);
        server.clearRequests();
        HttpRequest req;
        req.url = server.url("/form");
        req.method = HttpMethod::Post;
        req.body = "k=v";
        auto r = fetch(std::move(req));
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->succeeded) << status;
        const auto seen = server.requests();
        // One request is the original POST to /form and the other is the redirected one, so index
        // 1 below is the request to /posted.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].method, status == 303 ? "GET" : "POST") << status;
    }
}

TEST_F(HttpClientTest, BodiesOverTheCapFail) {
    server.set("/big", std::string(5000, 'x'));
    HttpRequest req;
    req.url = server.url("/big");
    // This cap belongs to the single request; the calls further down test the cap set on the
    // client.
    req.maxBodyBytes = 1000;
    auto r = fetch(std::move(req));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->succeeded);
    EXPECT_TRUE(r->body.empty());

    // The body is 5000 bytes, so 4999 is one too few and 5000 just fits: the cap is inclusive.
    client.setMaxBodyBytes(4999);
    r = get(server.url("/big"));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->succeeded);
    client.setMaxBodyBytes(5000);
    r = get(server.url("/big"));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded);
    EXPECT_EQ(r->body.size(), 5000u);
}

TEST_F(HttpClientTest, PostSendsBodyAndHeaders) {
    server.set("/post", "ok");
    HttpRequest req;
    req.url = server.url("/post");
    req.method = HttpMethod::Post;
    req.body = "k=v&n=1";
    // Request headers are given as whole "Name: value" lines, unlike the name and value pairs of a
    // scripted reply.
    req.headers = {"X-Test: yes"};
    auto r = fetch(std::move(req));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->succeeded);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "k=v&n=1");
    EXPECT_NE(seen[0].head.find("X-Test: yes"), std::string::npos);
}

// Covers four moments of cancelling: from inside another request's callback, before a refused
// address has reported its failure, all at once after a poll, and again by polling afterwards to
// see that nothing arrives late.
TEST_F(HttpClientTest, CancelledRequestsNeverCallBack) {
    Reply slow;
    slow.delayMs = 200;
    slow.body = "late";
    server.set("/slow", slow);
    server.set("/fast", "fast");
    int cancelledCalls = 0, otherCalls = 0;
    HttpRequest a;
    a.url = server.url("/slow");
    a.callback = [&](HttpClient&, const HttpResponse&) { ++cancelledCalls; };
    auto idA = client.send(std::move(a));
    HttpRequest b;
    b.url = server.url("/fast");
    b.callback = [&](HttpClient& c, const HttpResponse&) {
        ++otherCalls;
        // The /slow reply is held back 200 ms, so that request should still be in flight when the
        // /fast one completes. The client must cope with its set of requests changing while it is
        // delivering a callback.
        c.cancel(idA);  // from inside a callback
    };
    client.send(std::move(b));
    HttpRequest bad;
    bad.url = "file:///x";
    bad.callback = [&](HttpClient&, const HttpResponse&) { ++cancelledCalls; };
    auto idBad = client.send(std::move(bad));
    // The failure of a refused address waits for the next poll, so cancelling before that must
    // drop it.
    client.cancel(idBad);
    ASSERT_TRUE(nettest::pollIdle(client));
    EXPECT_EQ(otherCalls, 1);
    EXPECT_EQ(cancelledCalls, 0);

    HttpRequest c;
    c.url = server.url("/slow");
    c.callback = [&](HttpClient&, const HttpResponse&) { ++cancelledCalls; };
    client.send(std::move(c));
    client.poll();
    client.cancelAll();
    EXPECT_EQ(client.pendingCount(), 0u);
    client.poll();
    EXPECT_EQ(cancelledCalls, 0);
}

TEST_F(HttpClientTest, DestroyingAClientWithRequestsInFlightIsSafe) {
    Reply slow;
    slow.delayMs = 300;
    server.set("/slow", slow);
    // Declared outside the inner scope so that a callback made during the client's destruction
    // would still be counted.
    int calls = 0;
    {
        auto local = std::make_unique<HttpClient>();
        for (int i = 0; i < 3; ++i) {
            HttpRequest req;
            req.url = server.url("/slow");
            req.callback = [&](HttpClient&, const HttpResponse&) { ++calls; };
            local->send(std::move(req));
        }
        // Gives the transfers a chance to start; with replies delayed 300 ms, the client is then
        // destroyed while they are outstanding.
        local->poll();
    }
    EXPECT_EQ(calls, 0);
}

// A real TLS peer: `openssl s_server` with a self-signed certificate for 127.0.0.1.
class TlsServer {
  public:
    // Creates the key and certificate in dir, picks a port, starts the child and waits for it. An
    // early return leaves ready_ false and pid_ at -1, so callers test ready() and the destructor
    // has nothing to stop. The directory must already exist, and its path is put between single
    // quotes for the shell, so it must not contain one.
    explicit TlsServer(const std::string& dir) {
        cert_ = dir + "/cert.pem";
        std::string key = dir + "/key.pem";
        // The key is written without a passphrase (-nodes), so the server can start without
        // prompting. The address goes in as an IP entry of subjectAltName, which is what a client
        // compares when connecting by address.
        std::string gen =
            "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
            "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert_ + "' >/dev/null 2>&1";
        if (std::system(gen.c_str()) != 0) return;
        port_ = freePort();
        if (!port_) return;
        // Everything the child needs is built before fork: other threads may hold locks.
        std::string accept = "127.0.0.1:" + std::to_string(port_);
        pid_ = ::fork();
        // The child only redirects its standard streams and becomes openssl. If that fails it
        // leaves through _exit, which skips the exit handlers and buffered output copied from the
        // test process.
        if (pid_ == 0) {
            int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("openssl", "openssl", "s_server", "-accept", accept.c_str(), "-cert",
                     cert_.c_str(), "-key", key.c_str(), "-www", "-quiet", (char*)nullptr);
            ::_exit(127);
        }
        // Wait (bounded) until it accepts connections.
        for (int i = 0; i < 250 && !ready_; ++i) {
            // Each attempt uses a new socket, since one whose connect failed cannot be portably
            // reused. With 250 attempts and 20 ms pauses the wait is limited to roughly 5 s.
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(port_));
            ready_ = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
            ::close(fd);
            if (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Waiting after the signal reaps the child, so no zombie remains and the process has ended
    // before the caller goes on to remove the directory.
    ~TlsServer() {
        // The test matters for -1 as well as 0: kill with -1 would signal every process the user
        // is allowed to signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    int port() const { return port_; }
    const std::string& cert() const { return cert_; }

  private:
    // Binds with port 0, so the kernel chooses a free port, then reads the number back and closes
    // the socket so the child can bind it. Returns 0 if either call fails, which the constructor
    // takes as a reason to stop.
    static int freePort() {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(fd);
        return port;
    }
    std::string cert_;
    int port_ = 0;
    pid_t pid_ = -1;
    bool ready_ = false;
};

TEST_F(HttpClientTest, HttpsPeersAndHostNamesAreVerified) {
    // Must be a writable array, because mkdtemp replaces the X characters in place with the name
    // it created.
    char tmpl[] = "/tmp/ap-net-tls-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    {
        TlsServer tls(dir);
        if (!tls.ready()) GTEST_SKIP() << "openssl s_server not available";
        std::string byIp = "https://127.0.0.1:" + std::to_string(tls.port()) + "/";
        std::string byName = "https://localhost:" + std::to_string(tls.port()) + "/";

        auto r = get(byIp);  // self-signed: the system's authorities do not know it
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->succeeded);

        // A self-signed certificate is its own issuer, so naming it as the bundle makes it a
        // trusted authority. The setting stays on the client, so the request by name below is also
        // made with it.
        client.setCaBundle(tls.cert());
        r = get(byIp);  // trusted now, and the address matches the certificate
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->succeeded) << r->error;
        // With -www, s_server answers a GET with a status page, which gives a real 200 to check.
        EXPECT_EQ(r->code, 200);

        r = get(byName);  // trusted, but the name is not in the certificate
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->succeeded);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
