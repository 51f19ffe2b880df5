// Trelvo: the explorer-style FTP client.
//
//   Trelvo [--host HOST] [--port PORT] [--user NAME] [--password-env VAR]
//          [--tls MODE] [--help] [--version] [URL]
//
// With --host the start-up connects there at once instead of showing the
// Connect dialog; the password is read from the named environment variable
// so that it never appears on a command line. MODE is one of the Connect
// dialog's choices, by the words a saved connection keeps them under. A URL
// (ftp://, ftps:// or ftpes://, as the desktop hands over a link) does the
// same, with its user and folder.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "model/host_types.h"
#include "profile/profile_tls.h"
#include "cmdline/host_url.h"
#include "ui/main_frame.h"
#include "ui/trelvo_app.h"

namespace {

struct StartParser {
  QCommandLineParser parser;
  QCommandLineOption help = parser.addHelpOption();
  QCommandLineOption version = parser.addVersionOption();
  QCommandLineOption host{"host", "Connect to HOST at start.", "HOST"};
  QCommandLineOption port{"port", "Port of HOST (1 to 65535; default 21, 990 for implicit TLS).",
                          "PORT"};
  QCommandLineOption user{"user", "Login name (empty: anonymous).", "NAME"};
  QCommandLineOption passwordEnv{"password-env", "Read the password from the variable VAR.", "VAR"};
  QCommandLineOption tls{"tls",
                         "Protection of the connection: plain (the default), explicit, "
                         "explicit-if-offered or implicit.",
                         "MODE", "plain"};

  StartParser() {
    parser.setApplicationDescription("Kalvenor FTP Client");
    // -platform and the other options of Qt itself are words, as Qt reads them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.addOptions({host, port, user, passwordEnv, tls});
    parser.addPositionalArgument("url",
                                 "Connect to an ftp://, ftps:// or ftpes:// link at start: "
                                 "[USER[:PASSWORD]@]HOST[:PORT][/FOLDER].",
                                 "[URL]");
  }
};

// The options QApplication takes out of the command line itself.
bool IsQtOption(const QString& name) {
  static const QStringList kQtOptions = {"platform",
                                         "platformpluginpath",
                                         "platformtheme",
                                         "plugin",
                                         "qwindowgeometry",
                                         "qwindowtitle",
                                         "qwindowicon",
                                         "reverse",
                                         "session",
                                         "display",
                                         "geometry",
                                         "style",
                                         "stylesheet",
                                         "widgetcount",
                                         "nograb",
                                         "dograb",
                                         "sync",
                                         "title",
                                         "name",
                                         "visual",
                                         "ncols",
                                         "cmap",
                                         "qmljsdebugger",
                                         "help-all"};
  return kQtOptions.contains(name);
}

// The usage, named after the program as it was started.
QString Usage(const QCommandLineParser& parser, const QString& program) {
  QString text = parser.helpText();
  const qsizetype firstLineEnd = text.indexOf('\n');
  return "Usage: " + program + " [options]" + text.mid(firstLineEnd);
}

// A TCP port: 1 to 65535, digits only.
bool ParseStartPort(const std::string& text, int& port) {
  int value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 1 ||
      value > 65535)
    return false;
  port = value;
  return true;
}

// The start options, or the exit status when the program ends here (after
// the usage, the version or a message about a wrong argument).
std::optional<int> ReadStartOptions(const StartParser& s, const QString& program,
                                    trelvo::ui::StartOptions& options) {
  const QCommandLineParser& parser = s.parser;
  if (parser.isSet(s.help)) {
    std::fputs(Usage(parser, program).toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (parser.isSet(s.version)) {
    std::printf("Trelvo %s\n", TRELVO_VERSION);
    return 0;
  }
  const QStringList links = parser.positionalArguments();
  if (!links.isEmpty()) {
    if (links.size() > 1 || parser.isSet(s.host)) {
      std::fprintf(stderr, "Trelvo: give one URL, or --host, not both\n");
      return 2;
    }
    const std::string text = links.front().toStdString();
    const std::optional<trelvo::LinkUrl> link = trelvo::SplitLinkUrl(text);
    if (!link || link->host.port < 0) {
      std::fprintf(stderr,
                   "Trelvo: not a valid ftp://, ftps:// or ftpes:// URL (a host and a port "
                   "from 1 to 65535): %s\n",
                   text.c_str());
      return 2;
    }
    trelvo::ConnectParameters p;
    p.hostName = link->host.host;
    p.hostTypeKeyword = "UNIX";
    p.hostType = trelvo::HOST_UNIX;
    p.tlsMode = link->host.mode;
    p.port = link->host.port > 0 ? link->host.port : trelvo::StandardPort(link->host.mode);
    p.login = link->user;
    p.password = link->password;
    p.folder = link->folder;
    options.connectTo = p;
    return std::nullopt;
  }
  if (!parser.isSet(s.host)) return std::nullopt;
  trelvo::ConnectParameters p;
  p.hostName = parser.value(s.host).toStdString();
  p.connectionName.clear();
  p.hostTypeKeyword = "UNIX";
  p.hostType = trelvo::HOST_UNIX;
  const std::optional<trelvo::TlsMode> mode =
      trelvo::TlsModeFromKeyword(parser.value(s.tls).toStdString());
  if (!mode) {
    std::fprintf(stderr, "Trelvo: --tls takes plain, explicit, explicit-if-offered or implicit\n");
    return 2;
  }
  p.tlsMode = *mode;
  p.port = trelvo::StandardPort(*mode);
  if (parser.isSet(s.port) && !ParseStartPort(parser.value(s.port).toStdString(), p.port)) {
    std::fprintf(stderr, "Trelvo: the port must be a number from 1 to 65535\n");
    return 2;
  }
  p.login = parser.value(s.user).toStdString();
  if (parser.isSet(s.passwordEnv)) {
    const QByteArray name = parser.value(s.passwordEnv).toLocal8Bit();
    const char* value = std::getenv(name.constData());
    if (!value) {
      std::fprintf(stderr, "Trelvo: the variable %s is not set\n", name.constData());
      return 2;
    }
    p.password = value;
  }
  options.connectTo = p;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication::setApplicationName("Trelvo");
  QApplication::setApplicationVersion(TRELVO_VERSION);
  QApplication::setOrganizationName("Kalvenor");
  // The desktop file's name: the window takes its icon from it on Wayland.
  QApplication::setDesktopFileName("org.trelvo.Trelvo");

  // The arguments are read before the window system is reached, so that the
  // usage, the version and a wrong argument are told without a display.
  // Qt's own options (-platform ...) are unknown here; such a command line
  // is read again once QApplication has taken them out.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString program = QFileInfo(arguments.value(0, "Trelvo")).fileName();
  trelvo::ui::StartOptions options;
  StartParser start;
  const bool readEarly = start.parser.parse(arguments);
  if (readEarly) {
    if (std::optional<int> status = ReadStartOptions(start, program, options)) return *status;
  } else {
    const QStringList unknown = start.parser.unknownOptionNames();
    if (unknown.isEmpty() || !std::all_of(unknown.begin(), unknown.end(), IsQtOption)) {
      std::fprintf(stderr, "Trelvo: %s\n", start.parser.errorText().toLocal8Bit().constData());
      return 2;
    }
  }

  QApplication application(argc, argv);
  if (!readEarly) {
    start.parser.process(application);
    if (std::optional<int> status = ReadStartOptions(start, program, options)) return *status;
  }

  trelvo::ui::CTrelvoApp app;
  app.InitInstance(options);
  QObject::connect(&application, &QApplication::aboutToQuit, [&app] { app.ExitInstance(); });
  return application.exec();
}
