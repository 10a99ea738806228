// Sockets, waiting for readiness and the network database.

#include <arpa/inet.h>
#include <errno.h>
#include <math.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "runtime/dovo/signals.h"
#include "unix/unixsupport.h"

namespace {

// PF_UNIX, PF_INET; PF_INET6 has no entry.
const int socket_domains[] = {AF_UNIX, AF_INET};
// SOCK_STREAM, SOCK_DGRAM, SOCK_RAW, SOCK_SEQPACKET.
const int socket_types[] = {SOCK_STREAM, SOCK_DGRAM, SOCK_RAW, SOCK_SEQPACKET};
// MSG_OOB, MSG_DONTROUTE, MSG_PEEK.
const int msg_flags[] = {MSG_OOB, MSG_DONTROUTE, MSG_PEEK};
// Indexed by the constructor number that unix_shutdown receives: 0 ends receiving, 1 ends sending,
// 2 ends both. Reordering the entries changes what callers get.
const int shutdown_commands[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
// On/off options, which unix_getsockopt and unix_setsockopt pass to the system as an int. The
// position is the contract with the caller: 2 selects SO_REUSEADDR, so a new entry belongs at the
// end.
const int bool_options[] = {SO_DEBUG,     SO_BROADCAST, SO_REUSEADDR, SO_KEEPALIVE,
                            SO_DONTROUTE, SO_OOBINLINE, SO_ACCEPTCONN};
const int int_options[] = {SO_SNDBUF, SO_RCVBUF, SO_ERROR, SO_TYPE, SO_RCVLOWAT, SO_SNDLOWAT};
// These two take a struct timeval rather than an int, which is why they have their own table and
// accessors.
const int float_options[] = {SO_RCVTIMEO, SO_SNDTIMEO};

// Block tags of a sockaddr value. get_sockaddr tests them and alloc_sockaddr writes them, so both
// directions depend on the same numbering.
const tag_t ADDR_UNIX_tag = 0, ADDR_INET_tag = 1;

// Storage large enough for either address family. System calls get &s, and sa_family tells
// alloc_sockaddr which of the other members to read.
union sock_addr {
  struct sockaddr s;
  struct sockaddr_in in;
  struct sockaddr_un un;
};

// The native address of a sockaddr value.
socklen_t get_sockaddr(Value a, sock_addr& out, const char* cmdname) {
  // The zeros supply the terminator of a Unix path, which is copied below without one, and the
  // padding of an Internet address.
  memset(&out, 0, sizeof out);
  if (Tag_val(a) == ADDR_UNIX_tag) {
    Value path = Field(a, 0);
    mlsize_t len = dovo_string_length(path);
    // Using >= keeps one byte for the terminating zero: with Linux's 108-byte sun_path, 107 bytes
    // pass and 108 raise ENAMETOOLONG.
    if (len >= sizeof out.un.sun_path) unix_raise_syserr(ENAMETOOLONG, cmdname, path);
    out.un.sun_family = AF_UNIX;
    memcpy(out.un.sun_path, String_val(path), len);
    // The length covers the family field, the path and its zero: on Linux "/tmp/s" gives 2 + 6 + 1
    // = 9.
    return offsetof(struct sockaddr_un, sun_path) + len + 1;
  }
  Value addr = Field(a, 0);
  // An Internet address is a string of 4 raw bytes. A 16-byte IPv6 address is refused here, before
  // any system call is made.
  if (dovo_string_length(addr) != 4) unix_raise_syserr(EAFNOSUPPORT, cmdname, 0);
  out.in.sin_family = AF_INET;
  // The string already holds the bytes in network order, so they are copied as they stand; the
  // port is an ordinary integer and needs htons.
  memcpy(&out.in.sin_addr, String_val(addr), 4);
  out.in.sin_port = htons((uint16_t)Int_val(Field(a, 1)));
  return sizeof out.in;
}

// Allocates before it reads the source, so `a` must point outside the managed heap, as the
// callers' native structures and locals do.
Value alloc_inet_addr(const void* a) {
  Value res = dovo_alloc_string(4);
  memcpy(String_val(res), a, 4);
  return res;
}

// Gives alloc_inet_addr the parameter type that dovo_alloc_array expects of its element function
// in alloc_host_entry.
Value copy_inet_addr(const char* a) { return alloc_inet_addr(a); }

// A sockaddr value of a native address; an unknown family closes `close_fd`
// (when not -1) and raises EAFNOSUPPORT.
Value alloc_sockaddr(const sock_addr& a, socklen_t len, int close_fd) {
  // part starts as Val_unit because it is registered as a root before it gets its real value, and
  // a root must hold a valid value at any allocation.
  Value res, part = Val_unit;
  DOVOparam0();
  DOVOxparam1(part);
  switch (a.s.sa_family) {
    case AF_INET:
      part = alloc_inet_addr(&a.in.sin_addr);
      // This second allocation may trigger a collection; part survives it as a root and is read
      // again afterwards. res needs no root, since nothing is allocated after it.
      res = dovo_alloc_small(2, ADDR_INET_tag);
      Field(res, 0) = part;
      Field(res, 1) = Val_int(ntohs(a.in.sin_port));
      break;
    case AF_UNIX: {
      // An unnamed socket reports a length that ends where sun_path begins, which gives n = 0 and
      // an empty path. strnlen bounds the scan by the reported length, as the path need not end in
      // a zero.
      size_t n = len > offsetof(struct sockaddr_un, sun_path)
                     ? strnlen(a.un.sun_path, len - offsetof(struct sockaddr_un, sun_path))
                     : 0;
      part = dovo_alloc_string(n);
      memcpy(String_val(part), a.un.sun_path, n);
      res = dovo_alloc_small(1, ADDR_UNIX_tag);
      Field(res, 0) = part;
      break;
    }
    default:
      // Raising does not return, so the descriptor is closed and the roots are dropped first.
      // unix_accept relies on this for a connection it has just taken.
      if (close_fd != -1) close(close_fd);
      DOVOdrop();
      unix_raise_syserr(EAFNOSUPPORT, "", 0);
  }
  DOVOreturn(res);
}

// Both components are registered because the allocation may move them. An immediate integer is
// equally acceptable as either one.
Value alloc_pair(Value a, Value b) {
  DOVOparam2(a, b);
  Value res = dovo_alloc_small(2, 0);
  Field(res, 0) = a;
  Field(res, 1) = b;
  DOVOreturn(res);
}

// The hostent belongs to the C library, which may reuse it at the next lookup, so the names and
// addresses are copied into the heap. The three parts are built first, as roots, and the record is
// allocated last so that it can be filled without a further allocation.
Value alloc_host_entry(struct hostent* h) {
  Value res;
  Value name = Val_unit, aliases = Val_unit, addrs = Val_unit;
  DOVOparam0();
  DOVOxparam3(name, aliases, addrs);
  // Stands in for a null alias list, so that the copy below yields an empty array.
  static const char* const no_names[] = {nullptr};
  name = dovo_copy_string(h->h_name);
  aliases = dovo_copy_string_array(h->h_aliases ? (const char**)h->h_aliases
                                                : (const char**)no_names);
  // copy_inet_addr reads exactly four bytes per entry, so addresses of another length give an
  // empty array instead.
  if (h->h_length == 4)
    addrs = dovo_alloc_array(copy_inet_addr, (const char**)h->h_addr_list);
  else
    addrs = dovo_alloc(0, 0);
  res = dovo_alloc_small(4, 0);
  Field(res, 0) = name;
  Field(res, 1) = aliases;
  // Numbers the family as socket_domains does: 0 for AF_UNIX, 1 for AF_INET. Anything else becomes
  // 2, the position after that table's end.
  Field(res, 2) = Val_int(h->h_addrtype == AF_UNIX ? 0 : h->h_addrtype == AF_INET ? 1 : 2);
  Field(res, 3) = addrs;
  DOVOreturn(res);
}

// Follows the pattern of alloc_host_entry: copy the library's strings into rooted values, then
// allocate and fill the record.
Value alloc_proto_entry(struct protoent* p) {
  Value res;
  Value name = Val_unit, aliases = Val_unit;
  DOVOparam0();
  DOVOxparam2(name, aliases);
  name = dovo_copy_string(p->p_name);
  aliases = dovo_copy_string_array((const char**)p->p_aliases);
  res = dovo_alloc_small(3, 0);
  Field(res, 0) = name;
  Field(res, 1) = aliases;
  Field(res, 2) = Val_int(p->p_proto);
  DOVOreturn(res);
}

Value alloc_service_entry(struct servent* s) {
  Value res;
  Value name = Val_unit, aliases = Val_unit, proto = Val_unit;
  DOVOparam0();
  DOVOxparam3(name, aliases, proto);
  name = dovo_copy_string(s->s_name);
  aliases = dovo_copy_string_array((const char**)s->s_aliases);
  proto = dovo_copy_string(s->s_proto);
  res = dovo_alloc_small(4, 0);
  Field(res, 0) = name;
  Field(res, 1) = aliases;
  // s_port is an int holding a 16-bit number in network order. On a little-endian machine port 80
  // is stored as 0x5000, and ntohs turns it back into 80.
  Field(res, 2) = Val_int(ntohs((uint16_t)s->s_port));
  Field(res, 3) = proto;
  DOVOreturn(res);
}

// Walks the tails without allocating, so the list needs no root here.
intnat list_length(Value l) {
  intnat n = 0;
  for (; l != Val_emptylist; l = Field(l, 1)) n++;
  return n;
}

// Sleeps for the duration, resuming after signals, inside the blocking
// section; returns at once for a duration at or below zero.
void sleep_for(double seconds) {
  // Written as a negation so that NaN, for which every comparison is false, also returns at once.
  if (!(seconds > 0)) return;
  struct timespec t;
  // Limits the whole seconds to 2^31 - 1; a shorter duration is split, so 1.25 gives 1 s and
  // 250000000 ns.
  t.tv_sec = seconds >= 2147483647.0 ? 2147483647 : (time_t)seconds;
  t.tv_nsec = (long)((seconds - (double)t.tv_sec) * 1e9);
  // After the limit above has applied, the remainder can exceed a second. nanosleep rejects
  // nanoseconds outside 0 to 999999999, so the fraction is dropped then.
  if (t.tv_nsec < 0 || t.tv_nsec > 999999999) t.tv_nsec = 0;
  for (;;) {
    dovo_enter_blocking_section();
    // The unslept time is written back into t, so a retry after a signal sleeps for the remainder
    // and not for the full duration again.
    int r = nanosleep(&t, &t);
    // errno is saved before the section is left, because work done on leaving it may overwrite the
    // value. The other blocking calls here do the same.
    int err = errno;
    dovo_leave_blocking_section();
    if (r == 0 || err != EINTR) return;
  }
}

}  // namespace

extern "C" {

// Takes a raw double, not a boxed value, so it needs no Double_val as unix_select does.
Value unix_sleep_seconds(double seconds) {
  sleep_for(seconds);
  return Val_unit;
}

Value unix_socket(Value domain, Value type, Value proto) {
  int d = Int_val(domain);
  // Constructor 2, PF_INET6, would index past the two entries of socket_domains, so it is turned
  // into EAFNOSUPPORT here.
  if (d < 0 || d > 1) unix_raise_syserr(EAFNOSUPPORT, "socket", 0);
  int fd = socket(socket_domains[d], socket_types[Int_val(type)], Int_val(proto));
  if (fd == -1) unix_raise_errno("socket", 0);
  return unix_wrap_socket(fd);
}

Value unix_accept(Value sock) {
  sock_addr a;
  socklen_t len;
  int fd, err;
  do {
    // accept overwrites len with the address's actual size, so the buffer's full size is restored
    // for each attempt.
    len = sizeof a;
    dovo_enter_blocking_section();
    fd = accept(Handle_val(sock), &a.s, &len);
    err = errno;
    dovo_leave_blocking_section();
  } while (fd == -1 && err == EINTR);
  if (fd == -1) unix_raise_syserr(err, "accept", 0);
  Value addr = Val_unit, s = Val_unit;
  DOVOparam0();
  DOVOxparam2(addr, s);
  // The socket is wrapped and rooted before the address is allocated. fd goes to alloc_sockaddr as
  // well, so that an unsupported peer family closes the connection before raising.
  s = unix_wrap_socket(fd);
  addr = alloc_sockaddr(a, len, fd);
  DOVOreturn(alloc_pair(s, addr));
}

Value unix_bind(Value sock, Value addr) {
  sock_addr a;
  socklen_t len = get_sockaddr(addr, a, "bind");
  if (bind(Handle_val(sock), &a.s, len) == -1) unix_raise_errno("bind", 0);
  return Val_unit;
}

// An interrupted connection goes on in the background: wait for it to end
// and take its outcome.
Value unix_connect(Value sock, Value addr) {
  sock_addr a;
  socklen_t len = get_sockaddr(addr, a, "connect");
  int fd = Handle_val(sock);
  dovo_enter_blocking_section();
  // Called once and never repeated: a second connect on the same socket would report EALREADY or
  // EISCONN instead of the outcome.
  int r = connect(fd, &a.s, len);
  int err = errno;
  dovo_leave_blocking_section();
  // Runs only after an interrupted connect. It ends when the attempt has an outcome or when poll
  // fails for a reason other than a signal.
  while (r == -1 && err == EINTR) {
    struct pollfd p = {fd, POLLOUT, 0};
    dovo_enter_blocking_section();
    // The socket becomes writable when the attempt ends, whether it succeeded or failed, so
    // readiness alone does not tell which.
    int n = poll(&p, 1, -1);
    err = errno;
    dovo_leave_blocking_section();
    // err is still EINTR and r still -1, so the loop condition holds and the wait starts again.
    if (n == -1 && err == EINTR) continue;
    if (n == -1) break;
    socklen_t elen = sizeof err;
    // SO_ERROR stores the attempt's result in err itself: 0 makes r 0, while ECONNREFUSED, for
    // instance, leaves r at -1 and is raised below.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) == -1) err = errno;
    r = err == 0 ? 0 : -1;
  }
  if (r == -1) unix_raise_syserr(err, "connect", 0);
  return Val_unit;
}

Value unix_listen(Value sock, Value backlog) {
  if (listen(Handle_val(sock), Int_val(backlog)) == -1) unix_raise_errno("listen", 0);
  return Val_unit;
}

Value unix_shutdown(Value sock, Value cmd) {
  if (shutdown(Handle_val(sock), shutdown_commands[Int_val(cmd)]) == -1)
    unix_raise_errno("shutdown", 0);
  return Val_unit;
}

Value unix_getsockname(Value sock) {
  sock_addr a;
  socklen_t len = sizeof a;
  if (getsockname(Handle_val(sock), &a.s, &len) == -1) unix_raise_errno("getsockname", 0);
  // The -1 keeps the socket open if its family is unsupported: it belongs to the caller, unlike a
  // socket just accepted.
  return alloc_sockaddr(a, len, -1);
}

Value unix_getpeername(Value sock) {
  sock_addr a;
  socklen_t len = sizeof a;
  if (getpeername(Handle_val(sock), &a.s, &len) == -1) unix_raise_errno("getpeername", 0);
  return alloc_sockaddr(a, len, -1);
}

// Receives into a stack buffer, because a heap block may move while the blocking section lets
// other code run, and copies the bytes into buf afterwards. The result is the number of bytes
// received, which may be less than len. A null `from` means that the sender's address is not
// wanted. The caller must ensure that ofs and len lie within buf, as no bounds are checked here.
static intnat do_recv(Value sock, Value buf, Value ofs, Value len, Value flags, sock_addr* from,
                      socklen_t* fromlen, const char* cmdname) {
  char buffer[UNIX_BUFFER_SIZE];
  DOVOparam1(buf);
  intnat n = Long_val(len);
  // One call transfers at most the stack buffer's size, whatever length was asked for.
  if (n > UNIX_BUFFER_SIZE) n = UNIX_BUFFER_SIZE;
  int f = dovo_convert_flag_list(flags, msg_flags);
  ssize_t got;
  int err;
  do {
    // recvfrom replaces the length with the sender's actual address size, so every retry starts
    // from the full size.
    if (from != nullptr) *fromlen = sizeof *from;
    dovo_enter_blocking_section();
    got = recvfrom(Handle_val(sock), buffer, n, f, from ? &from->s : nullptr, fromlen);
    err = errno;
    dovo_leave_blocking_section();
  } while (got == -1 && err == EINTR);
  if (got == -1) unix_raise_syserr(err, cmdname, 0);
  // The destination address is worked out only now, from the rooted buf, so it is right even if
  // the block has moved.
  memcpy(&Byte(buf, Long_val(ofs)), buffer, got);
  DOVOreturnT(intnat, got);
}

Value unix_recv(Value sock, Value buf, Value ofs, Value len, Value flags) {
  return Val_long(do_recv(sock, buf, ofs, len, flags, nullptr, nullptr, "recv"));
}

Value unix_recvfrom(Value sock, Value buf, Value ofs, Value len, Value flags) {
  sock_addr from;
  // If the system writes no sender address, the family then reads as 0 rather than as leftover
  // stack contents.
  memset(&from, 0, sizeof from);
  socklen_t fromlen = sizeof from;
  // n is a plain integer, so it needs no root while the address is allocated.
  intnat n = do_recv(sock, buf, ofs, len, flags, &from, &fromlen, "recvfrom");
  Value addr = alloc_sockaddr(from, fromlen, -1);
  return alloc_pair(Val_long(n), addr);
}

// The reverse of do_recv: the bytes and the address are copied to the stack first, so nothing in
// the blocking section reads the payload from the heap. A dest of 0, which is not a value of the
// language, means that the socket's connected peer is used.
static intnat do_send(Value sock, Value buf, Value ofs, Value len, Value flags, Value dest,
                      const char* cmdname) {
  char buffer[UNIX_BUFFER_SIZE];
  sock_addr to;
  socklen_t tolen = 0;
  if (dest != 0) tolen = get_sockaddr(dest, to, cmdname);
  intnat n = Long_val(len);
  // A longer request is cut to the buffer size. The returned count tells the caller how much was
  // sent, and sending the rest is up to the caller.
  if (n > UNIX_BUFFER_SIZE) n = UNIX_BUFFER_SIZE;
  memcpy(buffer, &Byte(buf, Long_val(ofs)), n);
  // With MSG_NOSIGNAL, sending on a connection the peer has closed fails with EPIPE and raises,
  // instead of delivering SIGPIPE, which by default ends the process.
  int f = dovo_convert_flag_list(flags, msg_flags) | MSG_NOSIGNAL;
  ssize_t put;
  int err;
  do {
    dovo_enter_blocking_section();
    put = sendto(Handle_val(sock), buffer, n, f, dest != 0 ? &to.s : nullptr, tolen);
    err = errno;
    dovo_leave_blocking_section();
  } while (put == -1 && err == EINTR);
  if (put == -1) unix_raise_syserr(err, cmdname, 0);
  return put;
}

Value unix_send(Value sock, Value buf, Value ofs, Value len, Value flags) {
  return Val_long(do_send(sock, buf, ofs, len, flags, 0, "send"));
}

Value unix_sendto_native(Value sock, Value buf, Value ofs, Value len, Value flags, Value dest) {
  return Val_long(do_send(sock, buf, ofs, len, flags, dest, "sendto"));
}

// Array form of unix_sendto_native for its six arguments; argc is not examined, so argv must hold
// all six.
Value unix_sendto(Value* argv, int argc) {
  return unix_sendto_native(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]);
}

Value unix_getsockopt(Value sock, Value opt) {
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(Handle_val(sock), SOL_SOCKET, bool_options[Int_val(opt)], &v, &len) == -1)
    unix_raise_errno("getsockopt", 0);
  // The system may report a set flag as any nonzero number, so it is reduced to a boolean.
  return Val_bool(v != 0);
}

Value unix_setsockopt(Value sock, Value opt, Value val) {
  int v = Bool_val(val);
  if (setsockopt(Handle_val(sock), SOL_SOCKET, bool_options[Int_val(opt)], &v, sizeof v) == -1)
    unix_raise_errno("setsockopt", 0);
  return Val_unit;
}

Value unix_getsockopt_int(Value sock, Value opt) {
  int v = 0;
  socklen_t len = sizeof v;
  if (getsockopt(Handle_val(sock), SOL_SOCKET, int_options[Int_val(opt)], &v, &len) == -1)
    unix_raise_errno("getsockopt", 0);
  // The number is returned as the system reports it. Linux doubles buffer sizes when they are set,
  // so SO_SNDBUF set to 8192 reads back as 16384; reading SO_ERROR also clears the pending error.
  return Val_int(v);
}

Value unix_setsockopt_int(Value sock, Value opt, Value val) {
  int v = Int_val(val);
  if (setsockopt(Handle_val(sock), SOL_SOCKET, int_options[Int_val(opt)], &v, sizeof v) == -1)
    unix_raise_errno("setsockopt", 0);
  return Val_unit;
}

// opt is not consulted: the option is SO_LINGER in both optint functions. Lingering switched off
// becomes None, and switched on becomes Some of its seconds.
Value unix_getsockopt_optint(Value sock, Value opt) {
  struct linger l;
  socklen_t len = sizeof l;
  if (getsockopt(Handle_val(sock), SOL_SOCKET, SO_LINGER, &l, &len) == -1)
    unix_raise_errno("getsockopt_optint", 0);
  if (!l.l_onoff) return Val_none;
  Value res = dovo_alloc_small(1, 0);
  Field(res, 0) = Val_int(l.l_linger);
  return res;
}

Value unix_setsockopt_optint(Value sock, Value opt, Value val) {
  struct linger l;
  // None switches lingering off and Some 5 waits up to five seconds on close. Some 0 is not the
  // same as None: lingering is on with no time, so closing a TCP connection discards unsent data.
  l.l_onoff = Is_block(val);
  l.l_linger = Is_block(val) ? Int_val(Field(val, 0)) : 0;
  if (setsockopt(Handle_val(sock), SOL_SOCKET, SO_LINGER, &l, sizeof l) == -1)
    unix_raise_errno("setsockopt_optint", 0);
  return Val_unit;
}

Value unix_getsockopt_float(Value sock, Value opt) {
  struct timeval t;
  socklen_t len = sizeof t;
  if (getsockopt(Handle_val(sock), SOL_SOCKET, float_options[Int_val(opt)], &t, &len) == -1)
    unix_raise_errno("getsockopt_float", 0);
  // Joins seconds and microseconds: 2 s and 500000 µs give 2.5. A result of 0 means that no
  // time-out is set.
  return dovo_copy_double((double)t.tv_sec + (double)t.tv_usec * 1e-6);
}

Value unix_setsockopt_float(Value sock, Value opt, Value val) {
  double d = Double_val(val);
  struct timeval t;
  t.tv_sec = (time_t)d;
  // The fraction left after the whole seconds, in microseconds: 1.25 gives 1 s and 250000 µs.
  // Setting 0 removes the time-out.
  t.tv_usec = (suseconds_t)((d - (double)t.tv_sec) * 1e6);
  if (setsockopt(Handle_val(sock), SOL_SOCKET, float_options[Int_val(opt)], &t, sizeof t) == -1)
    unix_raise_errno("setsockopt_float", 0);
  return Val_unit;
}

// (read list, write list, exceptional list, time-out) → the three lists of
// ready descriptors, each in the reverse of its input order. Every listed
// descriptor is watched, however many there are; a negative time-out waits
// without limit.
Value unix_select(Value readfds, Value writefds, Value exceptfds, Value timeout) {
  double t = Double_val(timeout);
  // The longest wait the system's time values can express; NaN waits as
  // long as a negative time-out.
  if (t > 2147483647.0) t = 2147483647.0;
  // NaN is the one value that differs from itself.
  if (t != t) t = -1.0;
  // The counts size the poll array and later mark where one list's entries end and the next begin.
  intnat counts[3] = {list_length(readfds), list_length(writefds), list_length(exceptfds)};
  intnat total = counts[0] + counts[1] + counts[2];
  // With nothing to watch, the call is a plain sleep and then returns the three empty lists built
  // at the end.
  if (total == 0) {
    sleep_for(t);
  } else {
    static const short events[3] = {POLLIN, POLLOUT, POLLPRI};
    // The three lists are laid end to end, one entry per listed descriptor. Reading {3, 4} and
    // writing {4} gives 3/POLLIN, 4/POLLIN, 4/POLLOUT with counts 2, 1, 0; a descriptor in two
    // lists simply has two entries.
    struct pollfd* fds = (struct pollfd*)dovo_stat_alloc(total * sizeof(struct pollfd));
    Value lists[3] = {readfds, writefds, exceptfds};
    intnat k = 0;
    for (int i = 0; i < 3; i++)
      for (Value l = lists[i]; l != Val_emptylist; l = Field(l, 1), k++) {
        fds[k].fd = Handle_val(Field(l, 0));
        fds[k].events = events[i];
        fds[k].revents = 0;
      }
    struct timespec deadline, left;
    // The time-out becomes a fixed point on the monotonic clock, so interruptions do not prolong
    // the wait and changes to the wall clock do not affect it.
    if (t >= 0) {
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      // At 100.75 s with a time-out of 0.5, end is 101.25, which is stored as 101 s and about
      // 250000000 ns.
      double end = (double)deadline.tv_sec + deadline.tv_nsec * 1e-9 + t;
      deadline.tv_sec = (time_t)end;
      deadline.tv_nsec = (long)((end - floor(end)) * 1e9);
    }
    int n, err;
    for (;;) {
      if (t >= 0) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond difference may be negative and the sum still comes out right: 101.25 less
        // 100.75 is 1 + (-0.5) = 0.5.
        double rest = (deadline.tv_sec - now.tv_sec) + (deadline.tv_nsec - now.tv_nsec) * 1e-9;
        // A deadline already passed becomes 0, because ppoll rejects a negative time; it then
        // checks the descriptors once without waiting.
        if (rest < 0) rest = 0;
        left.tv_sec = (time_t)rest;
        left.tv_nsec = (long)((rest - (double)left.tv_sec) * 1e9);
      }
      dovo_enter_blocking_section();
      n = ppoll(fds, total, t >= 0 ? &left : nullptr, nullptr);
      err = errno;
      dovo_leave_blocking_section();
      if (n != -1 || err != EINTR) break;
    }
    if (n == -1) {
      dovo_stat_free(fds);
      unix_raise_syserr(err, "select", 0);
    }
    // poll marks a closed descriptor in its own entry instead of failing, so the entries are
    // searched and EBADF is raised for the whole call, as select does. fds is freed first, since
    // raising does not return.
    for (k = 0; k < total; k++)
      if (fds[k].revents & POLLNVAL) {
        dovo_stat_free(fds);
        unix_raise_syserr(EBADF, "select", 0);
      }
    // The ready flags replace the events: fds stays outside the heap while
    // the result lists are allocated.
    static const short ready[3] = {POLLIN | POLLHUP | POLLERR, POLLOUT | POLLERR, POLLPRI};
    k = 0;
    // A hang-up or an error counts as readable, so that the caller's next read meets the end of
    // the data or the error. An error counts as writable too, but a hang-up alone does not.
    for (int i = 0; i < 3; i++)
      for (intnat j = 0; j < counts[i]; j++, k++) fds[k].events = (fds[k].revents & ready[i]) != 0;
    Value res = Val_unit;
    // The lists must be valid values before they are registered, since the first cell allocation
    // may already scan them.
    Value out[3] = {Val_emptylist, Val_emptylist, Val_emptylist};
    Value cell = Val_unit, cur = Val_unit;
    DOVOparam4(readfds, writefds, exceptfds, cell);
    DOVOxparam1(cur);
    DOVOxparamN(out, 3);
    // This pass visits the lists in the order in which fds was filled, so k again pairs each cell
    // with its entry. It must advance for entries that are not ready too, which the loop header
    // does even after continue.
    k = 0;
    for (int i = 0; i < 3; i++) {
      // Starts from the registered parameters, not from the lists array above, whose unregistered
      // copies may be stale once cells have been allocated.
      cur = i == 0 ? readfds : i == 1 ? writefds : exceptfds;
      for (; cur != Val_emptylist; cur = Field(cur, 1), k++) {
        if (!fds[k].events) continue;
        cell = dovo_alloc_small(2, 0);
        Field(cell, 0) = Field(cur, 0);
        Field(cell, 1) = out[i];
        out[i] = cell;
      }
    }
    dovo_stat_free(fds);
    res = dovo_alloc_small(3, 0);
    Field(res, 0) = out[0];
    Field(res, 1) = out[1];
    Field(res, 2) = out[2];
    DOVOreturn(res);
  }
  Value res = dovo_alloc_small(3, 0);
  Field(res, 0) = Val_emptylist;
  Field(res, 1) = Val_emptylist;
  Field(res, 2) = Val_emptylist;
  return res;
}

Value unix_inet_addr_of_string(Value s) {
  // A zero byte inside the string would hide the text after it from inet_addr, so such a string
  // fails instead of being read in part.
  if (strlen(String_val(s)) != dovo_string_length(s)) dovo_failwith("inet_addr_of_string");
  in_addr_t a = inet_addr(String_val(s));
  if (a == INADDR_NONE) dovo_failwith("inet_addr_of_string");
  return alloc_inet_addr(&a);
}

Value unix_string_of_inet_addr(Value a) {
  char buf[INET6_ADDRSTRLEN];
  mlsize_t len = dovo_string_length(a);
  // The length alone picks the family. Unlike get_sockaddr, this accepts 16-byte IPv6 addresses,
  // and buf is sized for their longest text.
  int family = len == 4 ? AF_INET : len == 16 ? AF_INET6 : -1;
  if (family == -1 || inet_ntop(family, String_val(a), buf, sizeof buf) == nullptr)
    unix_raise_syserr(EINVAL, "string_of_inet_addr", 0);
  return dovo_copy_string(buf);
}

Value unix_gethostname(Value unit) {
  char buf[256];
  // A failure gives an empty name rather than an exception.
  if (gethostname(buf, sizeof buf) == -1) buf[0] = 0;
  // A name cut to fit the buffer need not be terminated by the system, so the last byte is set
  // here.
  buf[sizeof buf - 1] = 0;
  return dovo_copy_string(buf);
}

Value unix_gethostbyname(Value name) {
  char buf[1024];
  mlsize_t len = dovo_string_length(name);
  // A name too long for buf, or with a zero byte inside, is reported as not found without a
  // lookup.
  if (len >= sizeof buf || strlen(String_val(name)) != len) dovo_raise_not_found();
  // The lookup may wait on the network inside the blocking section, so it works from a stack copy
  // and not from the heap string; len + 1 brings the terminator along.
  memcpy(buf, String_val(name), len + 1);
  dovo_enter_blocking_section();
  struct hostent* h = gethostbyname(buf);
  dovo_leave_blocking_section();
  if (h == nullptr) dovo_raise_not_found();
  return alloc_host_entry(h);
}

Value unix_gethostbyaddr(Value a) {
  // Only IPv4 addresses are looked up; any other length counts as not found.
  if (dovo_string_length(a) != 4) dovo_raise_not_found();
  char addr[4];
  memcpy(addr, String_val(a), 4);
  dovo_enter_blocking_section();
  struct hostent* h = gethostbyaddr(addr, 4, AF_INET);
  dovo_leave_blocking_section();
  if (h == nullptr) dovo_raise_not_found();
  return alloc_host_entry(h);
}

Value unix_getprotobyname(Value name) {
  // No blocking section is entered here, so the heap string can be passed directly. The three
  // lookups below work the same way.
  struct protoent* p = getprotobyname(String_val(name));
  if (p == nullptr) dovo_raise_not_found();
  return alloc_proto_entry(p);
}

Value unix_getprotobynumber(Value proto) {
  struct protoent* p = getprotobynumber(Int_val(proto));
  if (p == nullptr) dovo_raise_not_found();
  return alloc_proto_entry(p);
}

Value unix_getservbyname(Value name, Value proto) {
  struct servent* s = getservbyname(String_val(name), String_val(proto));
  if (s == nullptr) dovo_raise_not_found();
  return alloc_service_entry(s);
}

Value unix_getservbyport(Value port, Value proto) {
  // The lookup wants the port in network order, the reverse of the conversion in
  // alloc_service_entry.
  struct servent* s = getservbyport(htons((uint16_t)Int_val(port)), String_val(proto));
  if (s == nullptr) dovo_raise_not_found();
  return alloc_service_entry(s);
}

}  // extern "C"
