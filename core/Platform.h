#pragma once

#include <QString>

class QFileDevice;

// The few services the programs take from the operating system, in their nearest sound form
// on each platform.
namespace Platform {
// The programs' memory holds passwords (typed at the login, remembered, the accounts'): a
// crash leaves no image of it on the disk, and on Linux no other process of the user may read
// it either (the process is not dumpable, so not traceable). First thing in main.
void NoMemoryDumps();
// The path the program was started by: argv[0] made absolute (links are not resolved, so a
// link named "velmadm" selects the administration mode), searched on PATH when it has no
// directory part.
QString StartedExecutablePath(const char* argv0);
// The folder of the file exePath leads to, links resolved: a program started through a link
// (/usr/bin/velm) finds the files that lie beside it in its own folder (/opt/velm). The
// path's own folder when it leads to no file.
QString ProgramFolder(const QString& exePath);
// The entry of folder whose name equals name ignoring letter case; the exact name is
// preferred. Empty when there is none.
QString FindFileIgnoringCase(const QString& folder, const QString& name);
// The same over folders as well as files: what a name means on a file system that ignores
// letter case, where a folder of that name stands in the way of a file.
QString FindEntryIgnoringCase(const QString& folder, const QString& name);
// Whether users other than the file's owner and group may read the open file; false where files
// carry no such rights.
bool ReadableByOthers(QFileDevice& file);
// Leads the program's standard output and standard error to the end of the file path, as a
// log. The file is opened without following a link in its place and must be a regular file
// (not a link, a device or a pipe); a file made now gets 0640. False with the reason in error
// when it cannot be, and the output stays where it was.
bool AppendOutputToLog(const QString& path, QString* error);
// Moves the file from onto to in one step, replacing a file of that name; both must lie on one
// volume. False with the system's text in error when it fails.
bool MoveOver(const QString& from, const QString& to, QString* error);
// Where a windowing system needs a display and none is given (a scheduler's job), the program
// runs without one: Qt's offscreen platform, unless QT_QPA_PLATFORM chooses. Before the
// application object is made.
void NoDisplayNeededWhenNoneIsThere();
// Gives a configuration file being written (file is open, not yet in its place; path is the
// file it will replace) its rights before anyone can read it: a new file is the writer's
// alone (0600), as it holds a password; a file replaced keeps its mode, owner and group, so
// the rights an installation gave it (VelmAdm.config readable by a group of administrators)
// survive a rewrite. When its group cannot be kept, the group loses its access rather than
// handing it to the writer's group. Nothing happens where files carry no such rights.
void ProtectWrittenFile(QFileDevice& file, const QString& path);
// Before the application object of a run with nobody at the screen: where no runtime folder
// is given (XDG_RUNTIME_DIR, a scheduler's job), the program gets one of its own for its
// run, which Qt would otherwise replace with a shared one after a warning on standard error.
void PrivateRuntimeFolderWhenNoneIsThere();
// Whether the file at path (not a link's target) belongs to the user this program runs as.
// True where files carry no owner this way (Windows).
bool OwnedByCurrentUser(const QString& path);
// Makes a folder of this user's private to this user (0700); a folder of another user, or a
// link, is left as it is. Nothing where folders carry no such rights.
void MakePrivateFolder(const QString& path);
// Switches the keyboard to the Russian layout where the platform has such a call.
void SwitchToRussianKeyboard();
// Where a program built for the window subsystem starts without a console (Windows), leads its
// standard output and error to the console of the program that started it, unless they already
// lead somewhere (a file, a pipe). First thing in main, before anything is printed.
void AttachToCallersConsole();
} // namespace Platform
