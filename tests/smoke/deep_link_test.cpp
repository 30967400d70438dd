/*
 * Checks how links of the ravlohub scheme are picked out of program arguments and message text,
 * and how a second launch passes them to the running one. The hand-off tests follow the order a
 * launch uses: get the socket path, claim the instance, then either start the server or send the
 * links. They work with real Unix sockets in a temporary folder, so file modes and leftover socket
 * files are tested as the system treats them.
 */
#include "shell/deep_link.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>

namespace rh::shell {
namespace {

namespace fs = std::filesystem;

TEST(DeepLinkArgs, KeepsOnlyLinksOfTheSchemeInOrder) {
  const char* argv[] = {"ravlohub",
                        "--flag",
                        "ravlohub://share?url=x",
                        "https://a.example",
                        "RavloHub://post?id=1",
                        "ravlohub",
                        "ravlohubx://no",
                        "ravlohub:"};
  auto links = deep_link_args(8, argv);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], "ravlohub://share?url=x");
  EXPECT_EQ(links[1], "RavloHub://post?id=1");
}

TEST(DeepLinkArgs, SkipsTheProgramNameAndOverlongOrControlText) {
  std::string long_link = "ravlohub://" + std::string(kMaxDeepLinkBytes, 'a');
  std::string exact = "ravlohub://" + std::string(kMaxDeepLinkBytes - 11, 'b');
  const char* argv[] = {"ravlohub://argv0", long_link.c_str(), "ravlohub://a\nb",
                        "ravlohub://tab\there", exact.c_str()};
  auto links = deep_link_args(5, argv);
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0], exact);
}

TEST(DeepLinkArgs, KeepsAtMostSixteen) {
  // Sized up front because argv keeps pointers into these strings; growing the vector later could
  // move them and leave the pointers dangling.
  std::vector<std::string> texts(20);
  std::vector<const char*> argv = {"ravlohub"};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    texts[i] = "ravlohub://n/" + std::to_string(i);
    argv.push_back(texts[i].c_str());
  }
  auto links = deep_link_args(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(links.size(), kMaxDeepLinks);
  EXPECT_EQ(links.back(), "ravlohub://n/15");
}

TEST(DeepLinkMessage, SplitsLinesAndIgnoresOtherText) {
  auto links = parse_deep_link_message("ravlohub://a\r\nhello\n\nravlohub://b\nfile:///etc");
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0], "ravlohub://a");
  EXPECT_EQ(links[1], "ravlohub://b");
}

// A private runtime folder per test, as XDG_RUNTIME_DIR.
class HandOff : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into its argument, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/rh-deep-link-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

TEST_F(HandOff, SecondLaunchHandsItsLinksToTheFirst) {
  // Asking for the path also prepares its folder, which is why the tests can bind or claim
  // straight afterwards.
  auto socket = deep_link_socket_path("com.example.test");
  ASSERT_TRUE(socket.ok()) << socket.error();
  EXPECT_EQ(*socket, dir_ / "com.example.test" / "deep-link.sock");

  auto first = claim_instance(*socket);
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_TRUE(first->first);
  struct stat st {};
  ASSERT_EQ(::stat(socket->parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(socket->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  std::promise<std::vector<std::string>> got;
  // A promise takes one value, so both links have to arrive in a single callback.
  ASSERT_TRUE(first->server->start(
      [&got](std::vector<std::string> links) { got.set_value(std::move(links)); }));

  // The first claim is still held, so this one gets no server and can only send.
  auto second = claim_instance(*socket);
  ASSERT_TRUE(second.ok()) << second.error();
  EXPECT_FALSE(second->first);
  EXPECT_EQ(second->server, nullptr);
  Status sent = hand_off_deep_links(*socket, {"ravlohub://share?url=1", "ravlohub://play?id=2"});
  ASSERT_TRUE(sent) << sent.error();

  auto future = got.get_future();
  // The wait is bounded, so a lost message fails the test instead of hanging it.
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  std::vector<std::string> expected = {"ravlohub://share?url=1", "ravlohub://play?id=2"};
  EXPECT_EQ(future.get(), expected);
}

TEST_F(HandOff, ReplacesAStaleSocketFile) {
  auto socket = deep_link_socket_path("com.example.test");
  ASSERT_TRUE(socket.ok()) << socket.error();
  // A socket file whose listener is gone, as a crashed instance leaves it.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket->c_str());
  // Closing a bound Unix socket does not remove its file, so the path stays behind with nobody
  // listening.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);
  ASSERT_TRUE(fs::exists(*socket));

  auto claim = claim_instance(*socket);
  ASSERT_TRUE(claim.ok()) << claim.error();
  EXPECT_TRUE(claim->first);
}

TEST_F(HandOff, TightensAFolderOpenToOthers) {
  fs::path folder = dir_ / "com.example.test";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  ASSERT_TRUE(deep_link_socket_path("com.example.test").ok());
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(HandOff, WithoutAnInstanceTheHandOffFails) {
  auto socket = deep_link_socket_path("com.example.test");
  ASSERT_TRUE(socket.ok()) << socket.error();
  EXPECT_FALSE(hand_off_deep_links(*socket, {"ravlohub://x"}));
}

}  // namespace
}  // namespace rh::shell
