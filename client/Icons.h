#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

// The client's pictures, drawn by the program itself.
namespace Icons {
// The grid's image list: 0 no mark, 1 row mark of the step search, 2 "Отключен",
// 3 "Занят", 4 "В сети" (the status button shows image 5 - status).
QList<QPixmap> ImageList();
// The program's and the tray's icon: a telephone handset.
QIcon AppIcon();
// The telephone picture of the call dialog.
QPixmap Telephone(int size);
} // namespace Icons
