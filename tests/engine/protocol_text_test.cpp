// Reply assembly, data addresses, line ends and command building: the parts
// of the engine that touch no socket, tried on real server lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/command_text.h"
#include "engine/data_address.h"
#include "engine/line_ends.h"
#include "engine/line_splitter.h"
#include "engine/reply.h"

namespace trelvo::vossik {
namespace {

// Feeds the chunks one at a time and drains every finished reply after each, so replies come out
// in order; a partial last line stays inside the assembler and is never returned.
std::vector<FtpReply> Assemble(const std::vector<std::string>& chunks) {
  ReplyAssembler a;
  std::vector<FtpReply> out;
  for (const auto& c : chunks) {
    a.feed(c);
    FtpReply r;
    while (a.next(r)) out.push_back(r);
  }
  return out;
}

// Example: the chunks "2", "30 Login", " successful.\r" and "\n" join into the one reply 230 "230
// Login successful.", the CR LF removed.
TEST(ReplyAssembler, AssemblesSingleAndMultiLineReplies) {
  struct Case {
    std::vector<std::string> chunks;
    std::vector<std::pair<int, std::string>> replies;
  } cases[] = {
      {{"220 Trelvo test server ready.\r\n"}, {{220, "220 Trelvo test server ready."}}},
      {{"2", "30 Login", " successful.\r", "\n"}, {{230, "230 Login successful."}}},
      {{"215 UNIX Type: L8\n"}, {{215, "215 UNIX Type: L8"}}},
      // Inner lines that start with another code or with the code and a
      // hyphen do not end the reply.
      {{"211-Features:\r\n EPRT\r\n211-not yet\r\n 250 MDTM\r\n211 End\r\n"},
       {{211, "211-Features:\r\n EPRT\r\n211-not yet\r\n 250 MDTM\r\n211 End"}}},
      {{"150 Opening\r\n226 Done\r\n"}, {{150, "150 Opening"}, {226, "226 Done"}}},
      // The code alone ends a reply; noise between replies is dropped.
      {{"garbage\r\n\r\n230\r\n"}, {{230, "230"}}},
      // Codes outside 100..599 are not replies: they would read as results.
      {{"003 nothing\r\n099 no\r\n600 no\r\n421 bye\r\n"}, {{421, "421 bye"}}},
      // A partial line is kept until its end arrives.
      {{"331 Pass"}, {}},
  };
  for (const auto& c : cases) {
    const auto got = Assemble(c.chunks);
    // Only the first chunk is printed on failure; every case has at least one.
    ASSERT_EQ(got.size(), c.replies.size()) << c.chunks[0];
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.replies[i].first);
      EXPECT_EQ(got[i].text, c.replies[i].second);
    }
  }
}

// A 1 MiB line is cut to kMaxLine yet still returns as reply 200; then 20000 filler lines of 29
// bytes, 580000 in all, are cut to at most kMaxReply while the closing "250 end" still ends reply
// 250, and nothing is left after it.
TEST(ReplyAssembler, CutsHugeLinesAndRepliesButFindsTheirEnd) {
  ReplyAssembler a;
  a.feed("200 " + std::string(1 << 20, 'x') + "\r\n");
  a.feed("250-start\r\n");
  for (int i = 0; i < 20000; ++i) a.feed(" filler line of some length\r\n");
  a.feed("250 end\r\n");
  FtpReply r;
  ASSERT_TRUE(a.next(r));
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.text.size(), ReplyAssembler::kMaxLine);
  ASSERT_TRUE(a.next(r));
  EXPECT_EQ(r.code, 250);
  EXPECT_LE(r.text.size(), ReplyAssembler::kMaxReply);
  EXPECT_FALSE(a.next(r));
}

// Lines as a listing callback gets them, whatever blocks the bytes came in.
std::vector<std::string> Split(const std::vector<std::string>& blocks) {
  LineSplitter s;
  std::vector<std::string> lines;
  for (const auto& b : blocks) {
    std::string_view rest(b);
    while (!rest.empty()) {
      // feed returns how many bytes it took, which may be less than the rest, so one block can
      // give several lines; finish then returns an unended last line.
      rest.remove_prefix(s.feed(rest));
      if (s.lineReady()) lines.push_back(s.line());
    }
  }
  if (s.finish()) lines.push_back(s.line());
  return lines;
}

// Each feature is the first word of an inner line, in upper case, so "REST STREAM" counts as REST
// and " utf8 ON" as UTF8; the first and last lines are not features, and a one-line or refused
// reply gives an empty set.
TEST(Features, ReadsTheLinesOfAFeatReply) {
  using Set = std::set<std::string>;
  const struct {
    const char* name;
    std::string reply;
    Set features;
  } cases[] = {
      {"Vsftpd",
       "211-Features:\r\n AUTH TLS\r\n EPRT\r\n EPSV\r\n MDTM\r\n PASV\r\n PBSZ\r\n PROT\r\n "
       "REST STREAM\r\n SIZE\r\n TVFS\r\n UTF8\r\n211 End",
       Set{"AUTH", "EPRT", "EPSV", "MDTM", "PASV", "PBSZ", "PROT", "REST", "SIZE", "TVFS", "UTF8"}},
      {"Pyftpdlib",
       "211-Features supported:\r\n EPRT\r\n EPSV\r\n MDTM\r\n MFMT\r\n MLST "
       "type*;perm;size;modify;unique;unix.mode;unix.uid;unix.gid;\r\n REST STREAM\r\n SIZE\r\n "
       "TVFS\r\n UTF8\r\n211 End FEAT.",
       Set{"EPRT", "EPSV", "MDTM", "MFMT", "MLST", "REST", "SIZE", "TVFS", "UTF8"}},
      // Not indented, lower case, a tab, blank lines: read all the same.
      {"Sloppy", "211-Extensions:\r\nsscn\r\n\tCPSV\r\n\r\n utf8 ON\r\n211 END",
       Set{"SSCN", "CPSV", "UTF8"}},
      {"OneLine", "211 No features", Set{}},
      {"Refused", "500 Unknown command.", Set{}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFeatures(c.reply), c.features) << c.name;
}

TEST(Features, ReadsWhatRealServersOffer) {
  const ServerFeatures none;
  // Builds the expected result: asked is set, the MLST facts stored as given, and each listed bool
  // member set through its pointer to member.
  auto with = [](std::string facts, std::initializer_list<bool ServerFeatures::*> flags) {
    ServerFeatures f;
    f.asked = true;
    f.mlstFacts = std::move(facts);
    for (auto flag : flags) f.*flag = true;
    return f;
  };
  using F = ServerFeatures;
  // optsMlst is what MlstFactsToAsk makes of the facts: the stars go and only type, size, modify,
  // perm and unix.mode stay, in the server's order and case; from pure-ftpd's list that leaves
  // "type;size;modify;UNIX.mode;", and from pyftpdlib's unstarred unix.mode stays too.
  const struct {
    const char* name;
    int code;
    std::string reply;
    ServerFeatures want;
    std::string optsMlst;
  } cases[] = {
      {"vsftpd 3.0.3", 211,
       "211-Features:\r\n EPRT\r\n EPSV\r\n MDTM\r\n PASV\r\n REST STREAM\r\n SIZE\r\n "
       "TVFS\r\n211 End",
       with("", {&F::epsv, &F::mdtm, &F::restStream, &F::size, &F::tvfs}), ""},
      {"pure-ftpd 1.0.50", 211,
       "211-Extensions supported:\r\n UTF8\r\n EPRT\r\n IDLE\r\n MDTM\r\n SIZE\r\n MFMT\r\n "
       "REST STREAM\r\n MLST "
       "type*;size*;sizd*;modify*;UNIX.mode*;UNIX.uid*;UNIX.gid*;unique*;\r\n MLSD\r\n "
       "PRET\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n TVFS\r\n ESTA\r\n PASV\r\n EPSV\r\n "
       "ESTP\r\n211 End.",
       with("type*;size*;sizd*;modify*;UNIX.mode*;UNIX.uid*;UNIX.gid*;unique*;",
            {&F::utf8, &F::mdtm, &F::size, &F::mfmt, &F::restStream, &F::mlst, &F::tvfs, &F::epsv}),
       "type;size;modify;UNIX.mode;"},
      {"pyftpdlib 1.5.7", 211,
       "211-Features supported:\r\n EPRT\r\n EPSV\r\n MDTM\r\n MFMT\r\n MLST "
       "type*;perm*;size*;modify*;unique*;unix.mode;unix.uid;unix.gid;\r\n REST STREAM\r\n "
       "SIZE\r\n TVFS\r\n UTF8\r\n211 End FEAT.",
       with("type*;perm*;size*;modify*;unique*;unix.mode;unix.uid;unix.gid;",
            {&F::epsv, &F::mdtm, &F::mfmt, &F::mlst, &F::restStream, &F::size, &F::tvfs, &F::utf8}),
       "type;perm;size;modify;unix.mode;"},
      {"proftpd 1.3.8", 211,
       "211-Features:\r\n LANG en-US*\r\n MDTM\r\n MFMT\r\n TVFS\r\n UTF8\r\n MFF "
       "modify;UNIX.group;UNIX.mode;\r\n MLST "
       "modify*;perm*;size*;type*;unique*;UNIX.group*;UNIX.groupname*;UNIX.mode*;UNIX.owner*;"
       "UNIX.ownername*;\r\n SITE MKDIR\r\n SITE UTIME\r\n SIZE\r\n REST STREAM\r\n EPSV\r\n "
       "EPRT\r\n211 End",
       with("modify*;perm*;size*;type*;unique*;UNIX.group*;UNIX.groupname*;UNIX.mode*;UNIX.owner*;"
            "UNIX.ownername*;",
            {&F::mdtm, &F::mfmt, &F::tvfs, &F::utf8, &F::mlst, &F::size, &F::restStream, &F::epsv}),
       "modify;perm;size;type;UNIX.mode;"},
      // IIS-like: keyword and facts in mixed case, and REST BLOCK, which is
      // no restart at a byte offset.
      {"IIS-like", 211,
       "211-Extended features supported:\r\n LANG EN*\r\n UTF8\r\n AUTH TLS;TLS-C;SSL;TLS-P;\r\n "
       "PBSZ\r\n PROT C;P;\r\n CCC\r\n HOST\r\n SIZE\r\n MDTM\r\n REST BLOCK\r\n Mlst "
       "Type*;Size*;Modify*;Perm*;\r\n211 END",
       with("Type*;Size*;Modify*;Perm*;", {&F::utf8, &F::size, &F::mdtm, &F::mlst}),
       "Type;Size;Modify;Perm;"},
      {"Refused", 500, "500 Unknown command.", none, ""},
  };
  // EPRT, PASV, AUTH, PBSZ, PROT and the like have no flag here; vsftpd offers no UTF8, and the
  // IIS-like REST BLOCK sets no restStream, and the refused 500 reply leaves asked false.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ServerFeatures f = ParseServerFeatures(c.code, c.reply);
    EXPECT_EQ(f.asked, c.want.asked);
    EXPECT_EQ(f.mlst, c.want.mlst);
    EXPECT_EQ(f.mlstFacts, c.want.mlstFacts);
    EXPECT_EQ(f.size, c.want.size);
    EXPECT_EQ(f.mdtm, c.want.mdtm);
    EXPECT_EQ(f.mfmt, c.want.mfmt);
    EXPECT_EQ(f.restStream, c.want.restStream);
    EXPECT_EQ(f.utf8, c.want.utf8);
    EXPECT_EQ(f.epsv, c.want.epsv);
    EXPECT_EQ(f.tvfs, c.want.tvfs);
    EXPECT_EQ(MlstFactsToAsk(f.mlstFacts), c.optsMlst);
  }
  // The summary lists features in a fixed order: vsftpd names EPSV before MDTM, but the text has
  // SIZE MDTM REST STREAM EPSV TVFS.
  EXPECT_EQ(DescribeFeatures(ParseServerFeatures(cases[0].code, cases[0].reply)),
            "Server features: SIZE MDTM REST STREAM EPSV TVFS");
  EXPECT_EQ(DescribeFeatures(none),
            "The server does not answer FEAT: only basic commands are used");
}

// A line ends at LF, alone or after CR, even when CR and LF lie in different blocks; one empty
// block followed by "\n" gives one empty line, and no blocks give none.
TEST(LineSplitter, CutsListingsIntoLinesAcrossBlocks) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::vector<std::string> blocks;
    Lines lines;
  } cases[] = {
      {{"-rw-r--r-- 1 ftp ftp 5 Jan 1 2024 a.txt\r\ndrwxr-xr-x 2 ftp ftp 0 Jan 1 2024 d\r\n"},
       {"-rw-r--r-- 1 ftp ftp 5 Jan 1 2024 a.txt", "drwxr-xr-x 2 ftp ftp 0 Jan 1 2024 d"}},
      // A block border between CR and LF, and inside a line.
      {{"one\r", "\ntw", "o\n"}, {"one", "two"}},
      // Blank lines stay (length 0); a CR inside a line stays.
      {{"a\r\n\r\n\nb\rc\r\n"}, {"a", "", "", "b\rc"}},
      // The last line needs no line end; a lone CR at the end is dropped.
      {{"x\r\nlast"}, {"x", "last"}},
      {{"x\n\r"}, {"x", ""}},
      {{"", "\n"}, {""}},
      {{}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Split(c.blocks), c.lines) << ::testing::PrintToString(c.blocks);
}

// A line three times kMaxLine, spread over three blocks, comes back as its first kMaxLine bytes
// only; its rest gives no extra lines, and "z" is the next line.
TEST(LineSplitter, CutsHugeLinesButFindsTheirEnd) {
  const std::string huge(LineSplitter::kMaxLine * 3, 'n');
  const auto lines = Split({"a\n" + huge.substr(0, 1000), huge, "\r\nz\n"});
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], huge.substr(0, LineSplitter::kMaxLine));
  EXPECT_EQ(lines[2], "z");
  LineSplitter s;
  s.feed("ab\n");
  // line() returns a string whose c_str() ends at the line, so a C callback can read it as text.
  EXPECT_EQ(s.line().c_str()[2], '\0');  // callbacks get a terminated line
}

// A hundred thousand "150 x" replies set overflowed, and the queue keeps exactly kMaxQueued of
// them; clear resets the flag so the session can go on.
TEST(ReplyAssembler, ReportsMoreRepliesThanAnyoneWaitsFor) {
  ReplyAssembler a;
  // The most a command is owed (150, 426, 226) is far below the bound.
  a.feed("150 Opening\r\n426 Broken\r\n226 Aborted\r\n");
  EXPECT_FALSE(a.overflowed());
  for (int i = 0; i < 100000; ++i) a.feed("150 x\r\n");
  EXPECT_TRUE(a.overflowed());
  FtpReply r;
  std::size_t queued = 0;
  while (a.next(r)) ++queued;
  EXPECT_EQ(queued, ReplyAssembler::kMaxQueued);
  a.clear();
  EXPECT_FALSE(a.overflowed());
}

// The port is the fifth number times 256 plus the sixth: 195 * 256 + 80 = 50000 and 4 * 256 + 1 =
// 1025; a number over 255, five numbers, port 0 or a four-digit number are refused.
TEST(DataAddress, ParsesPasvReplies) {
  struct Case {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  } cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,195,80).", "127.0.0.1", 50000},
      {"227 Entering passive mode (10,1,2,3,4,1)", "10.1.2.3", 1025},
      {"227 Entering Passive Mode 192,168,0,9,0,21", "192.168.0.9", 21},
      {"227 =127,0,0,2,200,10", "127.0.0.2", 51210},
      {"227 Entering Passive Mode (256,0,0,1,1,1).", nullptr, 0},
      {"227 Entering Passive Mode (127,0,0,1,1).", nullptr, 0},
      {"227 Entering Passive Mode (127,0,0,1,0,0).", nullptr, 0},
      {"227 Entering Passive Mode (1270,0,0,1,1,1).", nullptr, 0},
      {"227 nothing here", nullptr, 0},
      {"227", nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto a = ParsePasvReply(c.text);
    if (!c.host) {
      EXPECT_FALSE(a) << c.text;
      continue;
    }
    ASSERT_TRUE(a) << c.text;
    EXPECT_EQ(a->host(), c.host);
    EXPECT_EQ(a->port(), c.port);
  }
}

// The delimiter may be any character, as with "!", but three must come before the port and one
// after it; ports 0 and 65536 and a twelve-digit number are refused.
TEST(DataAddress, ParsesEpsvReplies) {
  struct Case {
    const char* text;
    int port;  // 0: refused
  } cases[] = {
      {"229 Entering Extended Passive Mode (|||6446|)", 6446},
      {"229 Entering Extended Passive Mode (!!!65535!)", 65535},
      {"229 Entering Extended Passive Mode (|||0|)", 0},
      {"229 Entering Extended Passive Mode (|||65536|)", 0},
      {"229 Entering Extended Passive Mode (|||6446)", 0},
      {"229 Entering Extended Passive Mode (||6446|)", 0},
      {"229 Entering Extended Passive Mode (|||999999999999|)", 0},
      {"229 Entering Extended Passive Mode", 0},
  };
  for (const auto& c : cases) {
    const auto port = ParseEpsvReply(c.text);
    if (c.port == 0) {
      EXPECT_FALSE(port) << c.text;
    } else {
      ASSERT_TRUE(port) << c.text;
      EXPECT_EQ(*port, c.port);
    }
  }
}

// 50001 is 195 * 256 + 81; an IPv6 address has no PORT form, so that argument is empty, while EPRT
// gives 1 for IPv4 and 2 for IPv6; host names are not numeric and are refused.
TEST(DataAddress, FormatsPortAndEprt) {
  const auto v4 = SocketAddress::FromNumeric("127.0.0.3", 50001);
  ASSERT_TRUE(v4);
  EXPECT_EQ(FormatPortArgument(*v4), "127,0,0,3,195,81");
  EXPECT_EQ(FormatEprtArgument(*v4), "|1|127.0.0.3|50001|");
  const auto v6 = SocketAddress::FromNumeric("::1", 2121);
  ASSERT_TRUE(v6);
  EXPECT_EQ(FormatPortArgument(*v6), "");
  EXPECT_EQ(FormatEprtArgument(*v6), "|2|::1|2121|");
  EXPECT_FALSE(SocketAddress::FromNumeric("localhost", 21));
}

// CR LF becomes LF even when split across blocks; a CR followed by anything else, or left at the
// end for finish, stays; so "\r", "\r", "\n" gives "\r\n", the first CR kept and the pair after it
// turned into LF.
TEST(LineEnds, DecodesNetworkTextAcrossBlockBorders) {
  struct Case {
    std::vector<std::string> blocks;
    std::string local;
  } cases[] = {
      {{"a\r\nb\r\n"}, "a\nb\n"}, {{"a\r", "\nb"}, "a\nb"},     {{"a\r", "b"}, "a\rb"},
      {{"a\r"}, "a\r"},           {{"\r", "\r", "\n"}, "\r\n"}, {{"no ends"}, "no ends"},
      {{"a\n\r\r\n"}, "a\n\r\n"}, {{"", "x\r\n"}, "x\n"},
  };
  for (const auto& c : cases) {
    AsciiDecoder d;
    std::string out;
    for (const auto& b : c.blocks) d.decode(b, out);
    d.finish(out);
    EXPECT_EQ(out, c.local) << c.blocks[0];
  }
}

// Every LF gets a CR before it, even one already after a CR, so "a\r\n" goes out as "a\r\r\n" and
// decodes back to "a\r\n" exactly.
TEST(LineEnds, EncodesEveryLineFeed) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\nb\n", "a\r\nb\r\n"}, {"", ""}, {"\n\n", "\r\n\r\n"}, {"x", "x"}, {"a\r\n", "a\r\r\n"}};
  for (const auto& [local, network] : cases) {
    std::string out;
    EncodeAscii(local, out);
    EXPECT_EQ(out, network);
    // What goes out comes back unchanged.
    AsciiDecoder d;
    std::string back;
    d.decode(out, back);
    d.finish(back);
    EXPECT_EQ(back, local);
  }
}

// BuildCommand returns no value when the argument or the verb holds CR, LF or NUL, so one call
// cannot send a second command such as DELE.
TEST(CommandText, RefusesLineBreaksAndNulInArguments) {
  EXPECT_EQ(*BuildCommand("RETR", "a b.txt"), "RETR a b.txt\r\n");
  EXPECT_EQ(*BuildCommand("PWD", ""), "PWD\r\n");
  for (std::string bad : {std::string("x\r\nDELE y"), std::string("x\ny"), std::string("x\ry"),
                          std::string("x\0y", 3)})
    EXPECT_FALSE(BuildCommand("RETR", bad)) << bad;
  EXPECT_FALSE(BuildCommand("NOOP\r\nDELE x", ""));
}

// The argument of PASS or ACCT, in any case, is shown as ****, even when it is missing; PASSWORD
// is another verb and stays as sent, and the line end is kept.
TEST(CommandText, MasksPasswordsAndAccounts) {
  const std::pair<const char*, const char*> cases[] = {
      {"PASS secret\r\n", "PASS ****\r\n"},  {"pass secret", "pass ****"},
      {"ACCT bank 12\r\n", "ACCT ****\r\n"}, {"PASS\r\n", "PASS ****\r\n"},
      {"PASSWORD x\r\n", "PASSWORD x\r\n"},  {"USER anonymous\r\n", "USER anonymous\r\n"},
  };
  for (const auto& [line, shown] : cases) EXPECT_EQ(MaskedForTrace(line), shown) << line;
}

}  // namespace
}  // namespace trelvo::vossik
