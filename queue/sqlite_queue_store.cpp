/*
 * Keeps the queue's items in one SQLite table through Qt SQL, with a distinct named connection per
 * store object. open() runs lazily from load and save: it makes the folder and the file
 * owner-only, opens the database and creates the table. Once it has succeeded it does nothing
 * more. load reads the rows in place order, and save writes changes and deletions in one
 * transaction. Failures leave their text in error_.
 */
#include "queue/sqlite_queue_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace trelvo::queue {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Creates each missing folder of `dir` owner-only; the last one is made
// owner-only also when it was there before.
bool MakeOwnerFolder(const std::string& dir, std::string& error) {
  // Each prefix ending before a '/' is made, then the whole path: "/a/b" makes "/a", then "/a/b".
  // Starting at 1 skips the root itself. An existing folder (EEXIST) is accepted.
  for (std::size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      error = part + ": " + std::strerror(errno);
      return false;
    }
  }
  // Only the last folder has its mode reset; the folders above it keep theirs.
  if (chmod(dir.c_str(), 0700) != 0) {
    error = dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The file made (or kept) owner-only before SQLite opens it.
bool MakeOwnerFile(const std::string& path, std::string& error) {
  // O_NOFOLLOW makes a symbolic link at the path fail the open rather than be followed. A new file
  // is created 0600, and fchmod resets an existing one.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool ok = fchmod(fd, 0600) == 0;
  if (!ok) error = path + ": " + std::strerror(errno);
  // A close error is reported only when fchmod succeeded, so the first error stays in error.
  if (::close(fd) != 0 && ok) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  return ok;
}

}  // namespace

// Example: XDG_DATA_HOME=/x gives /x/Trelvo/queue.sqlite. When it is unset or relative, HOME=/h
// gives /h/.local/share/Trelvo/queue.sqlite. When neither is absolute the result is empty, and
// open() then reports the missing folder.
std::string DefaultQueueFile() {
  std::string dir;
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data && data[0] == '/')
    dir = data;
  else if (home && home[0] == '/')
    dir = std::string(home) + "/.local/share";
  else
    return {};
  return dir + "/Trelvo/queue.sqlite";
}

SqliteQueueStore::SqliteQueueStore(std::string path) : path_(std::move(path)) {
  // The atomic counter gives each store its own Qt connection name, also when stores are made on
  // several threads.
  static std::atomic<int> next{0};
  connection_ = "trelvo-queue-" + std::to_string(++next);
}

SqliteQueueStore::~SqliteQueueStore() {
  // A store that never reached addDatabase has nothing to close. Passing false gets the connection
  // without opening it.
  if (!QSqlDatabase::contains(Q(connection_))) return;
  QSqlDatabase::database(Q(connection_), false).close();
  QSqlDatabase::removeDatabase(Q(connection_));
}

bool SqliteQueueStore::open() {
  if (open_) return true;
  if (path_.empty()) {
    error_ = "No folder for the queue's file (neither XDG_DATA_HOME nor HOME is set)";
    return false;
  }
  const auto slash = path_.find_last_of('/');
  // A file directly under "/" (slash 0), or one with no slash, needs no folder made.
  if (slash != std::string::npos && slash > 0 && !MakeOwnerFolder(path_.substr(0, slash), error_))
    return false;
  if (!MakeOwnerFile(path_, error_)) return false;
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", Q(connection_));
  db.setDatabaseName(Q(path_));
  if (!db.open()) {
    error_ = db.lastError().text().toStdString();
    return false;
  }
  QSqlQuery q(db);
  // IF NOT EXISTS keeps the rows of an existing file.
  if (!q.exec("CREATE TABLE IF NOT EXISTS items ("
              " id INTEGER PRIMARY KEY, place INTEGER NOT NULL, direction INTEGER NOT NULL,"
              " source_server TEXT NOT NULL, target_server TEXT NOT NULL,"
              " source TEXT NOT NULL, target TEXT NOT NULL, size INTEGER NOT NULL,"
              " source_time INTEGER NOT NULL, bytes_done INTEGER NOT NULL,"
              " state INTEGER NOT NULL, reason TEXT NOT NULL, retries INTEGER NOT NULL,"
              " resume INTEGER NOT NULL)")) {
    error_ = q.lastError().text().toStdString();
    return false;
  }
  open_ = true;
  return true;
}

bool SqliteQueueStore::load(std::vector<QueueItem>& items) {
  if (!open()) return false;
  QSqlQuery q(QSqlDatabase::database(Q(connection_)));
  if (!q.exec(
          "SELECT id, place, direction, source_server, target_server, source, target, size,"
          " source_time, bytes_done, state, reason, retries, resume FROM items ORDER BY place")) {
    error_ = q.lastError().text().toStdString();
    return false;
  }
  // Rows are appended to items; what the caller already holds is kept.
  while (q.next()) {
    const int direction = q.value(2).toInt();
    const int state = q.value(10).toInt();
    // A row this build cannot read is left out rather than guessed.
    if (direction < 0 || direction > static_cast<int>(Direction::kLocalCopy) || state < 0 ||
        state > static_cast<int>(ItemState::kFailed))
      continue;
    QueueItem it;
    it.id = q.value(0).toULongLong();
    it.place = q.value(1).toLongLong();
    it.direction = static_cast<Direction>(direction);
    it.sourceServer = q.value(3).toString().toStdString();
    it.targetServer = q.value(4).toString().toStdString();
    it.source = q.value(5).toString().toStdString();
    it.target = q.value(6).toString().toStdString();
    it.size = q.value(7).toLongLong();
    it.sourceTime = q.value(8).toLongLong();
    it.bytesDone = q.value(9).toLongLong();
    it.state = static_cast<ItemState>(state);
    it.reason = q.value(11).toString().toStdString();
    it.retries = q.value(12).toInt();
    it.resume = q.value(13).toBool();
    items.push_back(std::move(it));
  }
  return true;
}

bool SqliteQueueStore::save(const std::vector<QueueItem>& changed,
                            const std::vector<ItemId>& removed) {
  if (!open()) return false;
  QSqlDatabase db = QSqlDatabase::database(Q(connection_));
  if (!db.transaction()) {
    error_ = db.lastError().text().toStdString();
    return false;
  }
  QSqlQuery put(db);
  // id is the primary key, so a new item is inserted and a known one is replaced whole.
  put.prepare(
      "INSERT OR REPLACE INTO items (id, place, direction, source_server, target_server,"
      " source, target, size, source_time, bytes_done, state, reason, retries, resume)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
  QSqlQuery drop(db);
  drop.prepare("DELETE FROM items WHERE id = ?");
  bool ok = true;
  // The first failed write stops the loop, the deletions are skipped, and the whole transaction is
  // rolled back.
  for (const QueueItem& it : changed) {
    const QVariant values[] = {QVariant::fromValue(static_cast<qulonglong>(it.id)),
                               QVariant::fromValue(static_cast<qlonglong>(it.place)),
                               static_cast<int>(it.direction),
                               Q(it.sourceServer),
                               Q(it.targetServer),
                               Q(it.source),
                               Q(it.target),
                               QVariant::fromValue(static_cast<qlonglong>(it.size)),
                               QVariant::fromValue(static_cast<qlonglong>(it.sourceTime)),
                               QVariant::fromValue(static_cast<qlonglong>(it.bytesDone)),
                               static_cast<int>(it.state),
                               Q(it.reason),
                               it.retries,
                               it.resume ? 1 : 0};
    // Values are bound by position, in the column order of the INSERT.
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i) put.bindValue(i, values[i]);
    if (!put.exec()) {
      ok = false;
      error_ = put.lastError().text().toStdString();
      break;
    }
  }
  for (ItemId id : removed) {
    if (!ok) break;
    drop.bindValue(0, QVariant::fromValue(static_cast<qulonglong>(id)));
    if (!drop.exec()) {
      ok = false;
      error_ = drop.lastError().text().toStdString();
    }
  }
  if (ok && db.commit()) return true;
  // When the commit fails, its error is kept and the transaction rolled back. An earlier failure
  // keeps its own message.
  if (ok) error_ = db.lastError().text().toStdString();
  db.rollback();
  return false;
}

}  // namespace trelvo::queue
