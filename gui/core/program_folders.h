// Where the program keeps its own files: the configuration, the key that protects API keys,
// and the sessions with their transcripts, all under one folder of the user's configuration.
#pragma once

#include <string>

namespace tarvelin::gui {

// $HOME, else the home folder of the user's account entry; empty when neither names one.
std::string HomeFolder();

// The user's documents folder as the desktop names it: $XDG_DOCUMENTS_DIR, else the
// XDG_DOCUMENTS_DIR line of user-dirs.dirs in the configuration home ($XDG_CONFIG_HOME when it
// is absolute, else <home>/.config) with $HOME expanded, else <home>/Documents; empty when no
// home folder can be named.
std::string DocumentsFolder();

// $XDG_CONFIG_HOME/Tarvelin when XDG_CONFIG_HOME is an absolute path (the XDG rule: a relative
// one is ignored), else <home>/.config/Tarvelin; empty when no home folder can be named.
std::string ProgramFolder();

// Creates the program folder and its missing parents, readable by the user alone (it holds
// the key file); true when it exists afterwards.
bool CreateProgramFolder();

// "config.json" in the program folder; empty when there is no program folder.
std::string ConfigFilePath();

// The file holding the key that protects API keys in configuration text; empty when there is
// no program folder.
std::string ApiKeyFilePath();

// "sessions" in the program folder, created (with the program folder) when missing; the
// relative folder "sessions" when there is no program folder.
std::string GetSessionsFolder();

}  // namespace tarvelin::gui
