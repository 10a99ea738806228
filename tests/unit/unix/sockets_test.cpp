// Sockets on the loopback interface, select, and the address conversions.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <string.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "tests/unit/unix/support.h"
#include "unix/stubs.h"

using namespace UnixTest;

namespace {

// These are constructor numbers handed to the stubs through Val_int, not the system's constants,
// so the position in each list matters: PF_INET_ is 1 and SOCK_DGRAM_ is 1. The trailing
// underscore keeps them apart from the macros of <sys/socket.h>.
enum { PF_UNIX_, PF_INET_, PF_INET6_ };
enum { SOCK_STREAM_, SOCK_DGRAM_ };
enum { SO_REUSEADDR_ = 2 };
enum { SHUTDOWN_SEND_ = 1 };

class UnixSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    init();
    // With SIGPIPE at its default action, sending on a socket that cannot send would kill the test
    // program; ignored, it becomes the EPIPE that FailingSocketCalls expects.
    signal(SIGPIPE, SIG_IGN);
  }
  // The address string is rooted because the next allocation may collect. The block itself needs
  // no root here, as nothing is allocated between its creation and the return, but a caller that
  // allocates afterwards must root it.
  Value loopback(int port) {
    Root addr(UNIX_OK(unix_inet_addr_of_string(str("127.0.0.1"))));
    Value a = dovo_alloc_small(2, 1);  // ADDR_INET
    Field(a, 0) = addr;
    Field(a, 1) = Val_int(port);
    return a;
  }
  Value tcp() { return UNIX_OK(unix_socket(Val_int(PF_INET_), Val_int(SOCK_STREAM_), Val_int(0))); }
  // Reads field 1 of the address block, which is the port for an ADDR_INET address. After a bind
  // to port 0 this is how the tests learn which port the system chose.
  int port_of(Value sock) { return Int_val(Field(UNIX_OK(unix_getsockname(sock)), 1)); }
  // The steady clock cannot jump when the system time is set, so differences of two readings are
  // real elapsed seconds.
  static double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
};

// One thread plays both sides. This cannot deadlock, because the system completes the connection
// into the listen queue before accept is called, and the few bytes sent fit in the socket buffers.
TEST_F(UnixSocket, LoopbackEcho) {
  Root server(tcp());
  EXPECT_EQ(Descr_kind_val(server.v), KIND_SOCKET);
  UNIX_OK(unix_setsockopt(server, Val_int(SO_REUSEADDR_), Val_true));
  EXPECT_EQ(UNIX_OK(unix_getsockopt(server, Val_int(SO_REUSEADDR_))), Val_true);
  Root any(loopback(0));
  UNIX_OK(unix_bind(server, any));
  UNIX_OK(unix_listen(server, Val_int(5)));
  int port = port_of(server);
  EXPECT_GT(port, 0);

  Root client(tcp());
  Root to(loopback(port));
  UNIX_OK(unix_connect(client, to));
  Root accepted(UNIX_OK(unix_accept(server)));
  Root conn(Field(accepted.v, 0));
  Root peer(Field(accepted.v, 1));
  EXPECT_EQ(Tag_val(peer.v), 1u);
  EXPECT_EQ(of_str(UNIX_OK(unix_string_of_inet_addr(Field(peer.v, 0)))), "127.0.0.1");
  // The peer address that accept gives must be the client's own local address, whose port the
  // system picked at connect.
  EXPECT_EQ(Field(peer.v, 1), Val_int(port_of(client)));
  EXPECT_EQ(Int_val(Field(UNIX_OK(unix_getpeername(client)), 1)), port);

  Root msg(str("ping over tcp"));
  EXPECT_EQ(UNIX_OK(unix_send(client, msg, Val_int(0), Val_int(13), Val_emptylist)), Val_int(13));
  Root buf(str(std::string(64, '.')));
  EXPECT_EQ(UNIX_OK(unix_recv(conn, buf, Val_int(0), Val_int(64), Val_emptylist)), Val_int(13));
  EXPECT_EQ(of_str(buf).substr(0, 13), "ping over tcp");
  // Descriptors of sockets read and write as files do.
  EXPECT_EQ(UNIX_OK(unix_write(conn, buf, Val_int(0), Val_int(13))), Val_int(13));
  // Reading at offset 20 with room for 44 fills the 64-byte buffer exactly to its end. The text is
  // then looked for at 20, since the copy left at offset 0 by the earlier recv would hide a stub
  // that ignored the offset.
  EXPECT_EQ(UNIX_OK(unix_read(client, buf, Val_int(20), Val_int(44))), Val_int(13));
  EXPECT_EQ(of_str(buf).substr(20, 13), "ping over tcp");
  // After the peer shuts its sending side, reading gives the end.
  UNIX_OK(unix_shutdown(conn, Val_int(SHUTDOWN_SEND_)));
  // Only the sending side of conn was shut, so the client sees a result of 0, the end of the
  // stream, and not an error.
  EXPECT_EQ(UNIX_OK(unix_recv(client, buf, Val_int(0), Val_int(64), Val_emptylist)), Val_int(0));
  for (Value s : {conn.v, client.v, server.v}) UNIX_OK(unix_close(s));
}

TEST_F(UnixSocket, DatagramsCarryTheirSender) {
  Root a(UNIX_OK(unix_socket(Val_int(PF_INET_), Val_int(SOCK_DGRAM_), Val_int(0))));
  Root b(UNIX_OK(unix_socket(Val_int(PF_INET_), Val_int(SOCK_DGRAM_), Val_int(0))));
  Root any(loopback(0));
  UNIX_OK(unix_bind(a, any));
  // The same address serves both sockets: port 0 asks for a free port at each bind, so the two do
  // not collide.
  UNIX_OK(unix_bind(b, any));
  Root to(loopback(port_of(b)));
  Root msg(str("datagram"));
  // This stub takes its six arguments as an array and a count, in the order socket, buffer,
  // offset, length, flags, destination.
  Value args[6] = {a, msg, Val_int(0), Val_int(8), Val_emptylist, to};
  EXPECT_EQ(UNIX_OK(unix_sendto(args, 6)), Val_int(8));
  Root buf(str(std::string(16, '.')));
  Root got(UNIX_OK(unix_recvfrom(b, buf, Val_int(0), Val_int(16), Val_emptylist)));
  EXPECT_EQ(Field(got.v, 0), Val_int(8));
  // The result is a pair of length and sender address; field 1 of that address is the sender's
  // port, which must be the one a was bound to.
  EXPECT_EQ(Field(Field(got.v, 1), 1), Val_int(port_of(a)));
  UNIX_OK(unix_close(a));
  UNIX_OK(unix_close(b));
}

TEST_F(UnixSocket, FailingSocketCalls) {
  // A port that nobody listens on: bound once, then released.
  Root probe(tcp());
  Root any(loopback(0));
  UNIX_OK(unix_bind(probe, any));
  // The port has to be read before the close, while the socket still has a name.
  Root closed_port(loopback(port_of(probe)));
  UNIX_OK(unix_close(probe));
  Root client(tcp());
  EXPECT_UNIX_ERROR(unix_connect(client, closed_port), "ECONNREFUSED", "connect", "");
  Root buf(str("...."));
  // A stream socket that was never bound, connected or set listening; the next five calls each
  // fail for lack of one of these states.
  Root fresh(tcp());
  EXPECT_UNIX_ERROR(unix_recv(fresh, buf, Val_int(0), Val_int(4), Val_emptylist), "ENOTCONN", "recv", "");
  EXPECT_UNIX_ERROR(unix_send(fresh, buf, Val_int(0), Val_int(4), Val_emptylist), "EPIPE", "send", "");
  EXPECT_UNIX_ERROR(unix_getpeername(fresh), "ENOTCONN", "getpeername", "");
  EXPECT_UNIX_ERROR(unix_accept(fresh), "EINVAL", "accept", "");
  EXPECT_UNIX_ERROR(unix_shutdown(fresh, Val_int(0)), "ENOTCONN", "shutdown", "");
  Root a(tcp()), b(tcp());
  UNIX_OK(unix_bind(a, any));
  // Unlike the earlier binds this names a port in use, that of a, which keeps it until the end of
  // the test.
  Root taken(loopback(port_of(a)));
  UNIX_OK(unix_listen(a, Val_int(1)));
  EXPECT_UNIX_ERROR(unix_bind(b, taken), "EADDRINUSE", "bind", "");
  EXPECT_UNIX_ERROR(unix_socket(Val_int(PF_INET6_), Val_int(SOCK_STREAM_), Val_int(0)), "EAFNOSUPPORT",
                    "socket", "");
  // Descriptor 0 stands for a descriptor that is no socket, so this check needs a standard input
  // that is not one.
  Root file(unix_wrap_handle(0));
  EXPECT_UNIX_ERROR(unix_listen(file, Val_int(1)), "ENOTSOCK", "listen", "");
  for (Value s : {client.v, fresh.v, a.v, b.v}) UNIX_OK(unix_close(s));
}

// Only p1 and p3 hold a byte. The input order p1, p2, p3 must therefore come back as p3, p1, with
// p2 left out.
TEST_F(UnixSocket, SelectOnPipesReportsReadyDescriptorsInReverseOrder) {
  Root p1(UNIX_OK(unix_pipe(Val_unit))), p2(UNIX_OK(unix_pipe(Val_unit))), p3(UNIX_OK(unix_pipe(Val_unit)));
  Root x(str("x"));
  UNIX_OK(unix_write(Field(p1.v, 1), x, Val_int(0), Val_int(1)));
  UNIX_OK(unix_write(Field(p3.v, 1), x, Val_int(0), Val_int(1)));
  Root reads(list({Field(p1.v, 0), Field(p2.v, 0), Field(p3.v, 0)}));
  // The write end of an empty pipe is ready at once, so this select does not use up its one
  // second.
  Root writes(list({Field(p2.v, 1)}));
  Root timeout(dovo_copy_double(1.0));
  Root r(UNIX_OK(unix_select(reads, writes, Val_emptylist, timeout)));
  Value rl = Field(r.v, 0);
  ASSERT_NE(rl, Val_emptylist);
  EXPECT_EQ(Handle_val(Field(rl, 0)), Handle_val(Field(p3.v, 0)));
  rl = Field(rl, 1);
  ASSERT_NE(rl, Val_emptylist);
  EXPECT_EQ(Field(rl, 0), Field(p1.v, 0));  // the input's own descriptor values
  EXPECT_EQ(Field(rl, 1), Val_emptylist);
  ASSERT_NE(Field(r.v, 1), Val_emptylist);
  EXPECT_EQ(Handle_val(Field(Field(r.v, 1), 0)), Handle_val(Field(p2.v, 1)));
  EXPECT_EQ(Field(r.v, 2), Val_emptylist);
  // A closed writer makes the reader ready (at its end).
  UNIX_OK(unix_close(Field(p2.v, 1)));
  // p2 still holds no data; it is ready only because a read would now return the end without
  // blocking.
  Root only(list({Field(p2.v, 0)}));
  r = UNIX_OK(unix_select(only, Val_emptylist, Val_emptylist, timeout));
  EXPECT_NE(Field(r.v, 0), Val_emptylist);
  for (Value p : {p1.v, p3.v}) {
    UNIX_OK(unix_close(Field(p, 0)));
    UNIX_OK(unix_close(Field(p, 1)));
  }
  UNIX_OK(unix_close(Field(p2.v, 0)));
}

TEST_F(UnixSocket, SelectWatchesEveryListedDescriptor) {
  // Seventy ready descriptors in one list: every one is reported.
  std::vector<int> fds;
  Root l(Val_emptylist);
  for (int i = 0; i < 70; i++) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    ASSERT_EQ(write(p[1], "x", 1), 1);
    fds.push_back(p[0]);
    fds.push_back(p[1]);
    // The descriptor is rooted before the cell is allocated, and the list so far is kept by l.
    // Each new cell goes in front.
    Root d(unix_wrap_handle(p[0]));
    Value cell = dovo_alloc_small(2, 0);
    Field(cell, 0) = d;
    Field(cell, 1) = l;
    l = cell;
  }
  // A time-out of zero only polls, which is enough because each pipe already holds its byte.
  Root timeout(dovo_copy_double(0.0));
  Root r(UNIX_OK(unix_select(l, Val_emptylist, Val_emptylist, timeout)));
  int n = 0;
  for (Value c = Field(r.v, 0); c != Val_emptylist; c = Field(c, 1)) n++;
  EXPECT_EQ(n, 70);
  for (int fd : fds) close(fd);
}

TEST_F(UnixSocket, SelectTimeOuts) {
  // A negative time-out is expected to return at once, not to wait for ever; the check below
  // allows it 0.1 seconds.
  Root half(dovo_copy_double(0.3)), negative(dovo_copy_double(-1.0));
  double t0 = now();
  Root r(UNIX_OK(unix_select(Val_emptylist, Val_emptylist, Val_emptylist, half)));
  double t1 = now();
  EXPECT_GE(t1 - t0, 0.29);
  EXPECT_LT(t1 - t0, 2.0);
  EXPECT_EQ(Field(r.v, 0), Val_emptylist);
  UNIX_OK(unix_select(Val_emptylist, Val_emptylist, Val_emptylist, negative));
  EXPECT_LT(now() - t1, 0.1);
  // A pipe that never becomes ready: the time-out ends the wait.
  Root p(UNIX_OK(unix_pipe(Val_unit)));
  Root reads(list({Field(p.v, 0)}));
  t0 = now();
  r = UNIX_OK(unix_select(reads, Val_emptylist, Val_emptylist, half));
  EXPECT_GE(now() - t0, 0.29);
  EXPECT_EQ(Field(r.v, 0), Val_emptylist);
  // A signal during the wait does not cut it short.
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  // The handler must exist though it does nothing: the default action of SIGALRM ends the process,
  // and an ignored signal would not interrupt the wait.
  sa.sa_handler = [](int) {};
  sigaction(SIGALRM, &sa, nullptr);
  // A single shot after 100 ms, well inside the 0.5 second wait. A select that gave up on the
  // signal would return after about 0.1 seconds and miss the 0.45 bound.
  struct itimerval it = {{0, 0}, {0, 100000}};
  setitimer(ITIMER_REAL, &it, nullptr);
  t0 = now();
  Root longer(dovo_copy_double(0.5));
  r = UNIX_OK(unix_select(reads, Val_emptylist, Val_emptylist, longer));
  EXPECT_GE(now() - t0, 0.45);
  signal(SIGALRM, SIG_DFL);
  UNIX_OK(unix_close(Field(p.v, 0)));
  UNIX_OK(unix_close(Field(p.v, 1)));
  Root closed(list({unix_wrap_handle(1000)}));
  EXPECT_UNIX_ERROR(unix_select(closed, Val_emptylist, Val_emptylist, half), "EBADF", "select", "");
}

TEST_F(UnixSocket, IntegerLingerAndTimeOutOptions) {
  enum { SO_RCVBUF_ = 1, SO_TYPE_ = 3 };
  Root s(tcp());
  // The answer is the system's own SOCK_STREAM, not the constructor number SOCK_STREAM_, which is
  // 0.
  EXPECT_EQ(UNIX_OK(unix_getsockopt_int(s, Val_int(SO_TYPE_))), Val_int(SOCK_STREAM));
  UNIX_OK(unix_setsockopt_int(s, Val_int(SO_RCVBUF_), Val_int(8192)));
  // At least, not equal: Linux doubles the requested buffer size to leave room for its
  // bookkeeping.
  EXPECT_GE(Int_val(UNIX_OK(unix_getsockopt_int(s, Val_int(SO_RCVBUF_)))), 8192);
  EXPECT_EQ(UNIX_OK(unix_getsockopt_optint(s, Val_int(0))), Val_none);
  // A block of tag 0 with one field is the option holding 5. Before it is set, lingering is off
  // and reads as Val_none.
  Root five(dovo_alloc_small(1, 0));
  Field(five.v, 0) = Val_int(5);
  UNIX_OK(unix_setsockopt_optint(s, Val_int(0), five));
  Value l = UNIX_OK(unix_getsockopt_optint(s, Val_int(0)));
  ASSERT_TRUE(Is_block(l));
  EXPECT_EQ(Field(l, 0), Val_int(5));
  Root t(dovo_copy_double(1.5));
  UNIX_OK(unix_setsockopt_float(s, Val_int(0), t));
  // 1.5 is exact as a double and a whole number of microseconds, so it survives the conversion to
  // seconds and microseconds and back.
  EXPECT_DOUBLE_EQ(Double_val(UNIX_OK(unix_getsockopt_float(s, Val_int(0)))), 1.5);
  UNIX_OK(unix_close(s));
  Root file(unix_wrap_handle(0));
  EXPECT_UNIX_ERROR(unix_getsockopt(file, Val_int(SO_REUSEADDR_)), "ENOTSOCK", "getsockopt", "");
  EXPECT_UNIX_ERROR(unix_setsockopt_float(file, Val_int(0), t), "ENOTSOCK", "setsockopt_float", "");
  EXPECT_UNIX_ERROR(unix_getsockopt_optint(file, Val_int(0)), "ENOTSOCK", "getsockopt_optint", "");
}

TEST_F(UnixSocket, AddressConversionsAndLookUps) {
  Root a(UNIX_OK(unix_inet_addr_of_string(str("10.1.2.3"))));
  // An address is a string of raw bytes in network order, one for each part of the dotted form.
  EXPECT_EQ(of_str(a), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(of_str(UNIX_OK(unix_string_of_inet_addr(a))), "10.1.2.3");
  for (const char* bad : {"255.255.255.255", "not an address", ""}) {
    auto o = call([&]() -> Value { return unix_inet_addr_of_string(str(bad)); });
    EXPECT_EQ(o.exn, "Failure") << bad;
    EXPECT_EQ(o.arg, "inet_addr_of_string");
  }
  EXPECT_FALSE(of_str(UNIX_OK(unix_gethostname(Val_unit))).empty());
  Root tcp_entry(UNIX_OK(unix_getprotobyname(str("tcp"))));
  EXPECT_EQ(Field(tcp_entry.v, 2), Val_int(6));
  EXPECT_EQ(of_str(Field(UNIX_OK(unix_getprotobynumber(Val_int(17))), 0)), "udp");
  EXPECT_RAISES(unix_getprotobyname(str("no-such-protocol")), "Not_found", "");
  Root http(UNIX_OK(unix_getservbyname(str("http"), str("tcp"))));
  // The port comes in host order; left in network order on a little-endian machine, 80 would read
  // as 20480.
  EXPECT_EQ(Field(http.v, 2), Val_int(80));
  EXPECT_EQ(of_str(Field(http.v, 3)), "tcp");
  EXPECT_EQ(of_str(Field(UNIX_OK(unix_getservbyport(Val_int(80), str("tcp"))), 0)), "http");
  EXPECT_RAISES(unix_getservbyname(str("no-such-service"), str("tcp")), "Not_found", "");
  Root local(UNIX_OK(unix_inet_addr_of_string(str("127.0.0.1"))));
  // Whether the loopback address has a name depends on the machine's set-up, so both outcomes are
  // accepted. UNIX_OK would fail the test on Not_found.
  auto o = call([&]() -> Value { return unix_gethostbyaddr(local); });
  if (!o.raised()) EXPECT_EQ(Field(o.result, 2), Val_int(PF_INET_));
  else EXPECT_EQ(o.exn, "Not_found");
}

}  // namespace
