// Trelvo: the explorer-style FTP client.
//
//   Trelvo [--host HOST] [--port PORT] [--user NAME] [--password-env VAR]
//
// With --host the start-up connects there at once instead of showing the
// Connect dialog; the password is read from the named environment variable
// so that it never appears on a command line.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>

#include "app/host_types.h"
#include "ui/main_frame.h"
#include "ui/trelvo_app.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName("Trelvo");
  QApplication::setOrganizationName("Kalvenor");
  QApplication::setDesktopFileName("trelvo");

  QCommandLineParser parser;
  parser.setApplicationDescription("Kalvenor FTP Client");
  parser.addHelpOption();
  QCommandLineOption host("host", "Connect to HOST at start.", "HOST");
  QCommandLineOption port("port", "Port of HOST (1 to 30000, default 21).", "PORT", "21");
  QCommandLineOption user("user", "Login name (empty: anonymous).", "NAME");
  QCommandLineOption passwordEnv("password-env", "Read the password from the variable VAR.", "VAR");
  parser.addOptions({host, port, user, passwordEnv});
  parser.process(application);

  trelvo::ui::StartOptions options;
  if (parser.isSet(host)) {
    trelvo::ConnectParameters p;
    p.hostName = parser.value(host).toStdString();
    p.connectionName.clear();
    p.hostTypeKeyword = "UNIX";
    p.hostType = trelvo::HOST_UNIX;
    if (!trelvo::ParsePort(parser.value(port).toStdString(), p.port)) {
      std::fprintf(stderr, "Trelvo: the port must be a number from 1 to 30000\n");
      return 2;
    }
    p.login = parser.value(user).toStdString();
    if (parser.isSet(passwordEnv)) {
      const QByteArray name = parser.value(passwordEnv).toLocal8Bit();
      const char* value = std::getenv(name.constData());
      if (!value) {
        std::fprintf(stderr, "Trelvo: the variable %s is not set\n", name.constData());
        return 2;
      }
      p.password = value;
    }
    options.connectTo = p;
  }

  trelvo::ui::CTrelvoApp app;
  app.InitInstance(options);
  QObject::connect(&application, &QApplication::aboutToQuit, [&app] { app.ExitInstance(); });
  return application.exec();
}
