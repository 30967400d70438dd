// The page-script fetch against loopback stand-ins of the backend: the call convention, the
// answer's reading, and that a downloaded script is kept only with a valid signature by the
// built-in key, every other outcome leaving the built-in copy in use and saying why.
#include "backend/zen_script.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "backend/signature.h"
#include "support/fixture_server.h"
#include "support/test_app.h"

// Drives the fetch synchronously through one helper, which collects its log lines while the caller
// owns the cell that may receive the script. Test keys sign what a fixture server sends, and their
// public half is handed to the fetch in place of a built-in one. Each fetch test then compares the
// cell and the exact log lines, since the two together tell an accepted script from a refused one.
// A cell takes only one script, so cases that must not affect each other use separate cells. The
// last test replaces the fixture server with a spawned Node process, for which this variable
// supplies the inherited environment.
extern char** environ;

namespace rh::backend {
namespace {

// An Ed25519 key made for one test.
class TestKey {
 public:
  // Ed25519 has a single fixed key size, so key generation takes no parameter after the algorithm
  // name.
  TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free) {}
  // Returns the bare 32-byte key rather than an encoded key structure, the form ed25519_verify is
  // given in the tests below. On entry n tells OpenSSL how much room the buffer has.
  std::vector<std::uint8_t> public_key() const {
    std::vector<std::uint8_t> out(32);
    std::size_t n = out.size();
    EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &n);
    return out;
  }
  // Signs exactly the bytes given, with no prefix, and returns the 64-byte signature as 88
  // characters of base64. Tests use it directly to get a signature that is sound in itself but
  // covers the wrong text.
  std::string sign(std::string_view message) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t n = sizeof signature;
    // The digest argument has to stay null: Ed25519 hashes internally and OpenSSL refuses a
    // separate digest for it.
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    // Ed25519 works only through this one-shot call, since the algorithm reads the whole message
    // twice and so can't be fed in pieces.
    EVP_DigestSign(ctx.get(), signature, &n, reinterpret_cast<const unsigned char*>(message.data()),
                   message.size());
    return base64(std::string(reinterpret_cast<char*>(signature), n));
  }
  // The signature the backend sends for `script`.
  std::string sign_script(std::string_view script) const {
    // The prefix is covered by the signature but is not part of the script that is sent. A
    // signature over the script alone is refused, as the "signed without the prefix" case checks.
    return sign(std::string(kZenScriptSignedPrefix) + std::string(script));
  }
  // Writes the private key unencrypted, as no cipher or passphrase is given, so that another
  // process can load it. It returns void because ASSERT_NE needs that. A failed assertion leaves
  // only this method, and the calling test goes on.
  void write_pem(const std::filesystem::path& path) const {
    std::FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    PEM_write_PrivateKey(f, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
  }
  static std::string base64(std::string_view bytes) {
    // Every started group of 3 bytes becomes 4 characters, and EVP_EncodeBlock also writes a
    // terminating zero, hence the extra byte. For a 64-byte signature that is 4 * 22 + 1 = 89.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    // The returned count leaves out the terminating zero, so this cuts it off: 89 becomes 88.
    out.resize(static_cast<std::size_t>(n));
    return out;
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// Log lines in order of arrival, split by the error flag of the log callback. The order between
// the two lists is not kept.
struct Logged {
  std::vector<std::string> out, err;
};

// Runs one fetch to its end and returns what it logged. The cell comes from the caller so that a
// test can fill it beforehand or use it for several fetches.
Logged fetch(const std::string& base_url, const std::vector<std::uint8_t>& public_key,
             SetOnceText& cell, long timeout_ms = 15000,
             const std::string& publishable_key = "sb_publishable_test-key") {
  Logged logged;
  ZenFetch f{{base_url, publishable_key, timeout_ms}, public_key};
  // The callback writes into a local by reference, so it may be called only until this call
  // returns.
  fetch_zen_script_with(f, cell, [&](bool error, const std::string& line) {
    (error ? logged.err : logged.out).push_back(line);
  });
  return logged;
}

// A one-route table for the fixture server. A string body is sent as it stands and anything else
// is serialized, which lets a test send text that no Json value could produce, such as "<html>" or
// an object with the same key twice.
Json route(const Json& body, int status = 200) {
  return Json::array({{{"path", "/functions/v1/get-zen-script/all"},
                       {"status", status},
                       {"headers", {{"Content-Type", "application/json"}}},
                       {"body", body.is_string() ? body.get<std::string>() : body.dump()}}});
}

// The whole log line for a failure, so the tests compare the wording around the reason as well as
// the reason.
std::string failed(const std::string& why) {
  return "[RH] ⚠ Zen script fetch failed: " + why + " — using bundled fallback";
}

// One key shared by the tests, made on first use. Bodies signed in one place and public keys taken
// in another match only because this returns the same key each time.
const TestKey& key() {
  static const TestKey k;
  return k;
}

TEST(ZenScriptFetch, SendsTheKeyTwiceToTheFunctionsPath) {
  auto server = test::FixtureServer::start(route(Json{{"network", "all"}}));
  ASSERT_TRUE(server.ok()) << server.error();
  SetOnceText cell;
  Logged log = fetch((*server)->base_url(), key().public_key(), cell);
  auto requests = (*server)->requests();
  // Exactly one request also means that the fetch neither retried nor asked anything else first.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["target"], "/functions/v1/get-zen-script/all");
  EXPECT_EQ(test::FixtureServer::header(requests[0], "Authorization"),
            "Bearer sb_publishable_test-key");
  EXPECT_EQ(test::FixtureServer::header(requests[0], "apikey"), "sb_publishable_test-key");
  EXPECT_EQ(log.out.front(), "[RH] 📜 Fetching zen script from backend...");
}

// Every answer but a validly signed script leaves the cell empty, with the reason logged.
TEST(ZenScriptFetch, SignatureAndAnswerCases) {
  // The two accented letters take 2 bytes each in UTF-8, so these 23 characters make the 25 bytes
  // expected in the log. A size counted in characters would fail.
  const std::string script = "console.log('čistič');\n";
  // Signs correctly but is not the key the fetch checks with, which makes the "wrong key" case
  // differ from the valid one in nothing else.
  const TestKey other;
  struct Case {
    const char* name;
    // Usually an object, but the last case sends an array, whose values are read by position:
    // network at 0, version at 1, script at 2 and signature at 6.
    Json body;
    int status;
    bool kept;
    const char* out;  // the line on standard output after the first, or empty
    std::string err;  // the line on standard error, or empty
    // Stands last with a default so that cases can leave it out. "no key built in" passes {},
    // which gives an empty key.
    std::vector<std::uint8_t> public_key = key().public_key();
  } cases[] = {
      {"valid signature",
       {{"network", "all"},
        {"script_version", "v3"},
        {"script_content", script},
        {"script_signature", key().sign_script(script)}},
       200,
       true,
       "[RH] ✅ Zen script loaded from server: version=v3, size=25 bytes",
       ""},
      {"tampered script",
       {{"network", "all"},
        {"script_content", script + "alert(1);"},
        {"script_signature", key().sign_script(script)}},
       200,
       false,
       "",
       failed("the script's signature does not verify")},
      {"signed without the prefix",
       {{"network", "all"}, {"script_content", script}, {"script_signature", key().sign(script)}},
       200,
       false,
       "",
       failed("the script's signature does not verify")},
      {"wrong key",
       {{"network", "all"},
        {"script_content", script},
        {"script_signature", other.sign_script(script)}},
       200,
       false,
       "",
       failed("the script's signature does not verify")},
      {"missing signature",
       {{"network", "all"}, {"script_content", script}},
       200,
       false,
       "",
       failed("the script has no signature")},
      {"null signature",
       {{"network", "all"}, {"script_content", script}, {"script_signature", nullptr}},
       200,
       false,
       "",
       failed("the script has no signature")},
      {"malformed signature",
       {{"network", "all"}, {"script_content", script}, {"script_signature", "not base64!"}},
       200,
       false,
       "",
       failed("the script's signature is malformed")},
      {"short signature",
       {{"network", "all"}, {"script_content", script}, {"script_signature", "AAAA"}},
       200,
       false,
       "",
       failed("the script's signature is malformed")},
      {"no key built in",
       {{"network", "all"},
        {"script_content", script},
        {"script_signature", key().sign_script(script)}},
       200,
       false,
       "",
       failed("no public key is built in to check the script's signature"),
       {}},
      {"not found", "no fixture route", 404, false, "",
       failed("HTTP 404 Not Found: no fixture route")},
      {"not JSON", "<html>", 200, false, "", ""},
      {"no network",
       {{"script_content", script}},
       200,
       false,
       "",
       failed("Zen script deserialize error: missing field `network`")},
      {"a number for the version",
       {{"network", "all"}, {"script_version", 3}},
       200,
       false,
       "",
       failed("Zen script deserialize error: invalid type: integer `3`, expected a string or null "
              "for `script_version`")},
      {"a key given twice", R"({"network":"all","network":"all"})", 200, false, "",
       failed("JSON parse error: duplicate key \"network\"")},
      {"no active script",
       {{"network", "all"}, {"script_content", nullptr}},
       200,
       false,
       "[RH] ℹ Server returned no active script — using bundled fallback (no message)",
       ""},
      {"an empty script",
       {{"network", "all"}, {"script_content", ""}, {"message", "paused"}},
       200,
       false,
       "[RH] ℹ Server returned no active script — using bundled fallback (paused)",
       ""},
      {"the values as an array",
       Json::array({"all", nullptr, script, nullptr, nullptr, nullptr, key().sign_script(script)}),
       200, true, "[RH] ✅ Zen script loaded from server: version=?, size=25 bytes", ""},
  };
  // One server serves all cases; only its routes are exchanged between them.
  auto server = test::FixtureServer::start(Json::array());
  ASSERT_TRUE(server.ok()) << server.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For 404 the route table is emptied and the server's own answer to an unknown path is used,
    // so that case's body is never sent. Other cases go out with route's default status of 200.
    ASSERT_TRUE((*server)->set_routes(c.status == 404 ? Json::array() : route(c.body)).ok());
    // A fresh cell for each case, as a script kept by an earlier one would block the next.
    SetOnceText cell;
    Logged log = fetch((*server)->base_url(), c.public_key, cell);
    EXPECT_EQ(cell.get() != nullptr, c.kept);
    if (c.kept) {
      EXPECT_EQ(*cell.get(), script);
    }
    ASSERT_FALSE(log.out.empty());
    // An empty expected text begins with its terminating zero and counts as false. Then only the
    // opening "Fetching" line may have been logged.
    if (*c.out) {
      ASSERT_EQ(log.out.size(), 2u);
      EXPECT_EQ(log.out[1], c.out);
    } else {
      EXPECT_EQ(log.out.size(), 1u);
    }
    if (!c.err.empty()) {
      // Comparing the whole list also checks that the reason was logged once and nothing else with
      // it.
      EXPECT_EQ(log.err, std::vector<std::string>{c.err});
    } else if (std::string(c.name) == "not JSON") {
      ASSERT_EQ(log.err.size(), 1u);
      // rfind with position 0 matches only at the start. The rest of the line is the parser's own
      // wording and is left open.
      EXPECT_EQ(log.err[0].rfind("[RH] ⚠ Zen script fetch failed: JSON parse error: ", 0), 0u)
          << log.err[0];
    } else {
      EXPECT_TRUE(log.err.empty());
    }
  }
}

TEST(ZenScriptFetch, ABigScriptWithoutAVersion) {
  // Single-byte characters, so the length given here is also the byte count in the log. The body
  // has no version at all, which is logged as "?" just like the null version in the array case
  // above.
  const std::string script(43866, 'x');
  auto server =
      test::FixtureServer::start(route({{"network", "all"},
                                        {"script_content", script},
                                        {"script_signature", key().sign_script(script)}}));
  ASSERT_TRUE(server.ok()) << server.error();
  SetOnceText cell;
  Logged log = fetch((*server)->base_url(), key().public_key(), cell);
  ASSERT_EQ(log.out.size(), 2u);
  EXPECT_EQ(log.out[1], "[RH] ✅ Zen script loaded from server: version=?, size=43866 bytes");
}

TEST(ZenScriptFetch, TheBackendUnreachableOrTooSlow) {
  // A port that was free a moment ago: nothing listens there.
  int closed_port;
  {
    auto server = test::FixtureServer::start(Json::array());
    ASSERT_TRUE(server.ok()) << server.error();
    // The port has to be read while the server lives. The server is destroyed at the end of this
    // block, before the fetch tries the port.
    closed_port = (*server)->http_port();
  }
  // Both fetches below can share this cell because neither may fill it.
  SetOnceText cell;
  Logged log = fetch("http://127.0.0.1:" + std::to_string(closed_port), key().public_key(), cell);
  EXPECT_EQ(cell.get(), nullptr);
  ASSERT_EQ(log.err.size(), 1u);
  // Only the start is compared, since the remaining text depends on how the connection failed.
  EXPECT_EQ(log.err[0].rfind("[RH] ⚠ Zen script fetch failed: HTTP error: ", 0), 0u) << log.err[0];

  Json slow = route({{"network", "all"}});
  // The route table is an array, so the delay goes on its first and only entry.
  slow[0]["delayMs"] = 5000;
  auto server = test::FixtureServer::start(slow);
  ASSERT_TRUE(server.ok()) << server.error();
  // The 200 ms limit runs out long before the answer due after 5000 ms. Assigning to log drops the
  // lines of the first fetch, so the count of one below belongs to this fetch alone.
  log = fetch((*server)->base_url(), key().public_key(), cell, 200);
  EXPECT_EQ(cell.get(), nullptr);
  ASSERT_EQ(log.err.size(), 1u);
  EXPECT_EQ(log.err[0].rfind("[RH] ⚠ Zen script fetch failed: HTTP error: ", 0), 0u) << log.err[0];
}

// The served script is validly signed, so the filled cell is the only reason left for not keeping
// it.
TEST(ZenScriptFetch, TheFirstScriptStays) {
  const std::string script = "first();";
  auto server =
      test::FixtureServer::start(route({{"network", "all"},
                                        {"script_content", "second();"},
                                        {"script_signature", key().sign_script("second();")}}));
  ASSERT_TRUE(server.ok()) << server.error();
  SetOnceText cell;
  // Fills the cell before the fetch; offer reports true because the cell was still empty.
  ASSERT_TRUE(cell.offer(script));
  Logged log = fetch((*server)->base_url(), key().public_key(), cell);
  EXPECT_EQ(*cell.get(), script);
  EXPECT_EQ(log.err, std::vector<std::string>{"[RH] ⚠ Zen script cache already populated (race?)"});
}

// Checks the verifier against a fixed published vector, so the result doesn't rest on TestKey's
// signing. The base64 table then covers the decoder.
TEST(Signature, Ed25519AndBase64) {
  // RFC 8032, 7.1, test 2.
  auto hex = [](std::string_view h) {
    std::string out;
    // Each pair of hex digits gives one byte, so the text must have an even length.
    for (std::size_t i = 0; i < h.size(); i += 2)
      out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
    return out;
  };
  std::string pk = hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  std::string sig =
      hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
          "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00");
  auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  EXPECT_TRUE(ed25519_verify(bytes(pk), hex("72"), bytes(sig)));
  // 73 differs from 72 in a single bit, which must be enough to make the signature invalid.
  EXPECT_FALSE(ed25519_verify(bytes(pk), hex("73"), bytes(sig)));
  // Keys other than 32 bytes and, in the next check, signatures other than 64 bytes give false
  // rather than an error of another kind.
  EXPECT_FALSE(ed25519_verify(std::vector<std::uint8_t>(31), hex("72"), bytes(sig)));
  EXPECT_FALSE(ed25519_verify(bytes(pk), hex("72"), std::vector<std::uint8_t>(63)));

  // Decoding is strict. Empty text is valid and gives no bytes, which differs from nullopt for a
  // refusal. Refused are a line break, a length that is not a multiple of 4, padding anywhere but
  // at the end, a lone character before the padding (6 bits can't fill a byte), and the URL
  // alphabet's "-" and "_".
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},          {"QQ==", std::string("A")}, {"QUI=", std::string("AB")},
      {"QUJD", std::string("ABC")}, {"QUJD\n", std::nullopt},   {"QQ=", std::nullopt},
      {"Q===", std::nullopt},       {"QQ==QUJD", std::nullopt}, {"QU=D", std::nullopt},
      {"QUJ-", std::nullopt},       {"-_-_", std::nullopt},
  };
  for (const Case& c : cases) {
    auto decoded = decode_base64(c.text);
    // This must stop the test on a mismatch, because the comparison below reads c.bytes whenever
    // decoding succeeded.
    ASSERT_EQ(decoded.has_value(), c.bytes.has_value()) << c.text;
    if (decoded) {
      EXPECT_EQ(std::string(decoded->begin(), decoded->end()), *c.bytes) << c.text;
    }
  }
}

// The local backend stand-in signs with the key from its settings, and the app's check
// accepts exactly that: the two ends agree on the scheme and on what is signed.
TEST(ZenScriptFetch, SignedByTheLocalBackend) {
  const std::filesystem::path backend_dir = RH_BACKEND_DIR;
  if (!std::filesystem::exists(backend_dir / "node_modules" / "tsx"))
    GTEST_SKIP() << "the local backend's packages are not installed";
  // Declared before the process guard below, so it is destroyed after it: the folder goes only
  // once the backend has ended.
  test::TempDir dir;
  const TestKey signer;
  signer.write_pem(dir.path() / "signing.pem");
  const std::string script = "// page script\nwindow.__cleaned = true;\n";
  // The temporary stream is closed at the end of this statement, so the script is fully on disk
  // before the backend starts.
  std::ofstream(dir.path() / "script.js") << script;

  std::vector<std::string> env = {
      "RH_BACKEND_PORT=0",
      "RH_BACKEND_DATA=" + (dir.path() / "data").string(),
      "RH_BACKEND_ZEN_SCRIPT=" + (dir.path() / "script.js").string(),
      "RH_BACKEND_ZEN_SIGNING_KEY=" + (dir.path() / "signing.pem").string(),
      "RH_BACKEND_ZEN_SCRIPT_VERSION=test-1",
  };
  // Passes on the rest of the environment but drops inherited RH_BACKEND_ settings, which would
  // otherwise compete with the ones set above.
  for (char** e = environ; *e; ++e)
    if (std::string_view(*e).rfind("RH_BACKEND_", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, so env must not grow or change from here until
  // the spawn. The same holds for args and argv. Both pointer lists have to end with a null.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {"node", "--import", "tsx",
                                   (backend_dir / "src/main.ts").string()};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string out_file = (dir.path() / "backend.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Output goes to a file that the test can read again and again while it waits, with no pipe that
  // could fill up and block the backend.
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // Node resolves the bare name "tsx" from the working directory, so the child has to start in the
  // folder that holds node_modules.
  posix_spawn_file_actions_addchdir_np(&actions, backend_dir.c_str());
  pid_t pid = -1;
  // posix_spawnp returns the error number itself instead of setting errno, hence the comparison
  // with 0.
  int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) GTEST_SKIP() << "node is not installed";
  // Ends the backend on every way out of the test, a failed ASSERT included. It is created only
  // after a successful spawn, so pid names a real child. Waiting after the signal reaps the child
  // and makes sure it no longer uses the folder.
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      int status = 0;
      waitpid(pid, &status, 0);
    }
  } stop{pid};

  std::string url;
  // Up to 1200 rounds of 50 ms give the backend about a minute to start. Each round reads the file
  // from its beginning, so a marker that arrives in pieces is still found later.
  for (int i = 0; i < 1200 && url.empty(); ++i) {
    std::ifstream in(out_file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string marker = "listening on ";
    if (auto at = text.str().find(marker); at != std::string::npos) {
      // The address runs from behind the marker to the next space. With the marker at 0 and that
      // space at 34, the 21 characters from index 13 on are taken. The port is known only from
      // this line, as the backend was started with port 0.
      auto end = text.str().find(' ', at + marker.size());
      url = text.str().substr(at + marker.size(), end - at - marker.size());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(url.empty()) << "the local backend did not start";

  const std::string local_key = "sb_publishable_LOCAL-DEVELOPMENT-ONLY-not-a-real-key";
  SetOnceText cell;
  // Uses the signer's public half and the local backend's own publishable key instead of the
  // helper's defaults.
  Logged log = fetch(url, signer.public_key(), cell, 15000, local_key);
  // On failure this prints the first logged reason, if there is one.
  ASSERT_NE(cell.get(), nullptr) << (log.err.empty() ? "" : log.err[0]);
  EXPECT_EQ(*cell.get(), script);
  EXPECT_EQ(log.out.back(), "[RH] ✅ Zen script loaded from server: version=test-1, size=" +
                                std::to_string(script.size()) + " bytes");

  // The same backend and script with an unrelated public key: the refusal shows that the
  // acceptance above depended on the key. It needs a new cell, as the first one is already filled.
  SetOnceText other;
  Logged refused = fetch(url, TestKey().public_key(), other, 15000, local_key);
  EXPECT_EQ(other.get(), nullptr);
  EXPECT_EQ(refused.err,
            std::vector<std::string>{failed("the script's signature does not verify")});
}

}  // namespace
}  // namespace rh::backend
