// trelvo-cli's command line: a table of argv rows, each read into options or
// refused with its exact message.
#include "tools/trelvo-cli/cli_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelvo::cli {
namespace {

using Action = ParsedArguments::Action;

// Every field, so that a row's expectation shows whole on a failure.
std::string Describe(const Options& o) {
  // Renders an optional as a quoted string when set and as "-" when not, so an unset password
  // ("-") and an empty one ("\"\"") give different descriptions.
  auto shown = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "-"; };
  // The TLS mode shows as "-" when unset, otherwise as the enum's integer value.
  std::string tls = "-";
  if (o.tlsMode) tls = std::to_string(static_cast<int>(*o.tlsMode));
  // Joins every field into one line; havePort adds "(given)" so a port given equal to the default
  // still differs from no port, and booleans show as 0 or 1.
  return "user=" + shown(o.answers.user) + " password=" + shown(o.answers.password) +
         " account=" + shown(o.answers.account) + " anonymous=" + o.anonymousPassword +
         " host=" + o.host + " port=" + std::to_string(o.port) + (o.havePort ? "(given)" : "") +
         " ascii=" + std::to_string(o.ascii) + " timeout=" + std::to_string(o.timeoutSeconds) +
         " tls=" + tls + " ca=" + o.caFile + " fingerprint=" + o.fingerprint +
         " keepGoing=" + std::to_string(o.keepGoing) + " site=" + o.site +
         " netrc=" + std::to_string(o.useNetrc);
}

// One table row; the fields after args have defaults so a row names only what it changes.
struct OptionsCase {
  const char* name;
  // The test puts "trelvo-cli" in front of these as argv[0].
  std::vector<const char*> args;  // after the program's name
  Action action = Action::kRun;
  // Called only for kRun rows, on a default-constructed Options; the default no-op leaves the
  // defaults, which the NoArguments row checks, and error rows pass nullptr since it is never
  // called for them.
  void (*expect)(Options&) = [](Options&) {};  // kRun: the defaults, changed so
  // The exact message expected; "" for rows that run, show help or version, and for usage errors
  // that give only the usage text.
  const char* error = "";
  // True in the rows whose refusal also shows the usage: an unknown option, a port beside a URL
  // port, or a third argument.
  bool showUsage = false;
  // The file named by --import-sites; "" in every other row.
  const char* importFile = "";
};

// The variable lookup handed to ParseArguments: CLI_PW is set, EMPTY is set but empty, and any
// other name is unset, which covers the three cases the rows need.
const char* Environment(const char* name) {
  const std::string n = name;
  if (n == "CLI_PW") return "secret";
  if (n == "EMPTY") return "";
  return nullptr;
}

class CliOptions : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(CliOptions, Read) {
  const OptionsCase& c = GetParam();
  // ParseArguments takes an argc/argv pair as main gets it, so the program's name comes first and
  // the row's arguments follow.
  std::vector<const char*> argv{"trelvo-cli"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const ParsedArguments parsed =
      ParseArguments(static_cast<int>(argv.size()), argv.data(), Environment);
  // Compared as ints so that a mismatch prints as numbers.
  EXPECT_EQ(static_cast<int>(parsed.action), static_cast<int>(c.action));
  // Checked for every row, so a help, version or import row must also leave error "", showUsage
  // false and importFile as expected.
  EXPECT_EQ(parsed.error, c.error);
  EXPECT_EQ(parsed.showUsage, c.showUsage);
  EXPECT_EQ(parsed.importFile, c.importFile);
  // The options are compared only when the parse should run; other actions' options are not
  // checked.
  if (c.action == Action::kRun) {
    Options expected;
    c.expect(expected);
    // Comparing the descriptions prints every field of both sides on a failure, not just a
    // mismatch flag.
    EXPECT_EQ(Describe(parsed.options), Describe(expected));
  }
}

// 64 hex digits in mixed case; EveryOption expects them read as 32 bytes and stored as
// kFingerprint, upper-case pairs joined by colons.
constexpr const char* kHex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";
constexpr const char* kFingerprint =
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:"
    "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF";

// The last argument names each test after its row, so row names must be unique identifiers; rows
// such as Help, Version and UnsetVariable put "--bogus" after the deciding argument to show that
// the later argument is never reported.
INSTANTIATE_TEST_SUITE_P(
    Table, CliOptions,
    ::testing::Values(
        OptionsCase{"NoArguments", {}},
        OptionsCase{"HostAlone",
                    {"ftp.example.org"},
                    Action::kRun,
                    [](Options& o) { o.host = "ftp.example.org"; }},
        OptionsCase{"HostAndPort",
                    {"::1", "65535"},
                    Action::kRun,
                    [](Options& o) {
                      // "::1" is taken whole as the host; the second argument is the port, 65535
                      // being the highest accepted, and havePort records that one was given.
                      o.host = "::1";
                      o.port = 65535;
                      o.havePort = true;
                    }},
        OptionsCase{"EveryOption",
                    {"--user",
                     "bob",
                     "--password-env",
                     "CLI_PW",
                     "--account",
                     "dept",
                     "--anonymous-password",
                     "me@",
                     "--ascii",
                     "--timeout",
                     "86400",
                     "--tls",
                     "--ca-file",
                     "ca.pem",
                     "--fingerprint",
                     kHex,
                     "--keep-going",
                     "-n",
                     "h",
                     "1"},
                    Action::kRun,
                    [](Options& o) {
                      // Set in the order user, password, account; the password "secret" comes
                      // through Environment from CLI_PW.
                      o.answers = {"bob", "secret", "dept"};
                      o.anonymousPassword = "me@";
                      o.ascii = true;
                      // 86400 is the largest timeout accepted, as the TimeoutPastADay row shows.
                      o.timeoutSeconds = 86400;
                      // A bare --tls gives kExplicit, unlike --tls=implicit and --tls=try.
                      o.tlsMode = TlsMode::kExplicit;
                      o.caFile = "ca.pem";
                      // The fingerprint is kept in its colon form, not as the hex given.
                      o.fingerprint = kFingerprint;
                      o.keepGoing = true;
                      // -n shows as useNetrc false.
                      o.useNetrc = false;
                      // The two positional arguments after all the options are the host and the
                      // port; 1 is the lowest port accepted.
                      o.host = "h";
                      o.port = 1;
                      o.havePort = true;
                    }},
        OptionsCase{"AnEmptyVariableIsAnEmptyPassword",
                    {"--password-env", "EMPTY"},
                    Action::kRun,
                    [](Options& o) { o.answers.password = ""; }},
        OptionsCase{"TheLastTlsOptionWins",
                    {"--tls=implicit", "--tls=try"},
                    Action::kRun,
                    [](Options& o) { o.tlsMode = TlsMode::kExplicitIfOffered; }},
        OptionsCase{"UrlGivesPortAndMode",
                    {"ftps://h:2990"},
                    Action::kRun,
                    [](Options& o) {
                      // The ftps scheme gives kImplicit, and a port in the URL sets havePort as a
                      // second argument would.
                      o.host = "h";
                      o.port = 2990;
                      o.havePort = true;
                      o.tlsMode = TlsMode::kImplicit;
                    }},
        OptionsCase{"UrlWithoutPortKeepsTheDefault",
                    {"ftpes://h"},
                    Action::kRun,
                    [](Options& o) {
                      // The ftpes scheme gives kExplicit; without a port in the URL the default
                      // port stays and havePort stays false.
                      o.host = "h";
                      o.tlsMode = TlsMode::kExplicit;
                    }},
        OptionsCase{"AnOptionBeforeTheUrlWins",
                    {"--tls=try", "ftps://h"},
                    Action::kRun,
                    [](Options& o) {
                      // A TLS option given before the URL still overrides the scheme's mode, so
                      // here the order of option and URL does not decide; between two TLS options
                      // the last one wins.
                      o.host = "h";
                      o.tlsMode = TlsMode::kExplicitIfOffered;
                    }},
        OptionsCase{"AnOptionAfterTheUrlWins",
                    {"ftps://h", "--tls"},
                    Action::kRun,
                    [](Options& o) {
                      // After the URL the option wins as well.
                      o.host = "h";
                      o.tlsMode = TlsMode::kExplicit;
                    }},
        OptionsCase{"Site",
                    {"--site", "Work", "--user", "ann"},
                    Action::kRun,
                    [](Options& o) {
                      // With --site no HOST is given, so the host stays at its default; a HOST
                      // beside --site is refused.
                      o.site = "Work";
                      o.answers.user = "ann";
                    }},
        OptionsCase{"Help", {"--user", "bob", "-h", "--bogus"}, Action::kHelp},
        OptionsCase{"LongHelp", {"--help"}, Action::kHelp},
        OptionsCase{"Version", {"--version", "--bogus"}, Action::kVersion},
        OptionsCase{"ImportSites",
                    {"--import-sites", "sites.xml", "--bogus"},
                    Action::kImportSites,
                    nullptr,
                    "",
                    false,
                    "sites.xml"},
        OptionsCase{"ImportSitesWithoutFile",
                    {"--import-sites"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --import-sites needs a value"},
        OptionsCase{"UserWithoutValue",
                    {"h", "--user"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --user needs a value"},
        OptionsCase{"UnsetVariable",
                    {"--password-env", "NOT_SET", "--bogus"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: the variable NOT_SET is not set"},
        OptionsCase{"TimeoutZero",
                    {"--timeout", "0"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --timeout takes 1 to 86400 seconds, not \"0\""},
        OptionsCase{"TimeoutPastADay",
                    {"--timeout", "86401"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --timeout takes 1 to 86400 seconds, not \"86401\""},
        OptionsCase{"TimeoutNotANumber",
                    {"--timeout", "5s"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --timeout takes 1 to 86400 seconds, not \"5s\""},
        OptionsCase{"ShortFingerprint",
                    {"--fingerprint", "AB:CD"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --fingerprint takes 32 bytes in hex, not \"AB:CD\""},
        OptionsCase{"EmptySiteName",
                    {"--site", ""},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --site needs the name of a saved connection"},
        OptionsCase{"SiteBesideHost",
                    {"h", "--site", "Work"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: --site names the host; give no HOST beside it"},
        OptionsCase{"UnknownOption",
                    {"--bogus", "--user"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: unknown option --bogus",
                    true},
        OptionsCase{"PortZero",
                    {"h", "0"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: the port must be a number from 1 to 65535, not \"0\""},
        OptionsCase{"PortPastTheRange",
                    {"h", "65536"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: the port must be a number from 1 to 65535, not \"65536\""},
        OptionsCase{"PortWithLetters",
                    {"h", "x21"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: the port must be a number from 1 to 65535, not \"x21\""},
        OptionsCase{"PortTooLongANumber",
                    {"h", "99999999999"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: the port must be a number from 1 to 65535, not \"99999999999\""},
        OptionsCase{"UrlPortPastTheRange",
                    {"ftp://h:70000"},
                    Action::kUsageError,
                    nullptr,
                    "trelvo-cli: the port must be a number from 1 to 65535 in \"ftp://h:70000\""},
        OptionsCase{
            "PortBesideAUrlPort", {"ftp://h:2121", "21"}, Action::kUsageError, nullptr, "", true},
        OptionsCase{"ThirdArgument", {"h", "21", "more"}, Action::kUsageError, nullptr, "", true}),
    [](const ::testing::TestParamInfo<OptionsCase>& info) { return info.param.name; });

}  // namespace
}  // namespace trelvo::cli
