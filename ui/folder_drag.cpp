/*
 * Carries a folder drag as the text "tree section" in Latin-1 under a private MIME type, and
 * passes each drop to one process-wide handler. An empty handler turns folder dragging off.
 */
#include "ui/folder_drag.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QTimer>

namespace trelvo::ui {

namespace {

FolderDropHandler& Handler() {
  static FolderDropHandler handler;
  return handler;
}

}  // namespace

void SetFolderDropHandler(FolderDropHandler handler) { Handler() = std::move(handler); }

bool FolderDragEnabled() { return static_cast<bool>(Handler()); }

QMimeData* FolderDragData(int tree, int section) {
  auto* mime = new QMimeData;
  mime->setData(kFolderMime, QString("%1 %2").arg(tree).arg(section).toLatin1());
  return mime;
}

bool IsFolderDrag(const QMimeData* mime) { return mime && mime->hasFormat(kFolderMime); }

bool DropFolder(const QMimeData* mime, int targetTree, int targetSection) {
  if (!IsFolderDrag(mime)) return false;
  const QList<QByteArray> parts = mime->data(kFolderMime).split(' ');
  bool okTree = false, okSection = false;
  const int tree = parts.value(0).toInt(&okTree);
  const int section = parts.value(1).toInt(&okSection);
  // A payload that does not parse, or a missing handler, still counts as a folder drop (true), so
  // the caller does not treat it as some other kind of drop; nothing is done then.
  if (!okTree || !okSection || !Handler()) return true;
  QTimer::singleShot(0, qApp, [=] {
    if (Handler()) Handler()(tree, section, targetTree, targetSection);
  });
  return true;
}

}  // namespace trelvo::ui
