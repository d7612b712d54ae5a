#pragma once
// The export of a source table whose rows each own rows of a second table
// (balance tables and their positions, keyboard tables and their keys) into
// two transfer files.

#include <cstdio>

#include "counting/source_rows.h"
#include "db/statement.h"
#include "log/account.h"
#include "log/console.h"
#include "transfer/transfer.h"

namespace wendro::counting {

// The two tables and their files; a file that cannot be created is named on
// the console by its text ("SaldoKopfsatz").
struct Parent_Export {
  log::account::Source parents;
  log::account::Source children;
  const char* parent_file;
  const char* parent_text;
  const char* child_file;
  const char* child_text;
};

// Counts both tables, creates both files, reads the parent cursor
// (open_parents, fetch_parent, close_parents) and hands each parent row to
// export_parent with the two files; the files are closed in the order they
// were made, or by their writers when the export stops early. 0, or
// transfer::kFileFailed when a file cannot be created.
template <typename Open, typename Fetch, typename Close, typename Export>
int Export_Parents(const Parent_Export& tables, Open&& open_parents, Fetch&& fetch_parent, Close&& close_parents,
                   Export&& export_parent) {
  Count_Held(tables.parents);
  Count_Held_Per_Parent(tables.children);
  transfer::Transfer_Writer parents;
  transfer::Transfer_Writer children;
  if (!parents.Create(tables.parent_file)) {
    log::Console_Printf(stdout, "Erzeugen der Temporärdatei (%s) fehlgeschlagen\n", tables.parent_text);
    return transfer::kFileFailed;
  }
  if (!children.Create(tables.child_file)) {
    log::Console_Printf(stdout, "Erzeugen der Temporärdatei (%s) fehlgeschlagen\n", tables.child_text);
    return transfer::kFileFailed;
  }
  static_cast<void>(open_parents());  // a failed open (logged) makes the first fetch fail
  Read_Rows(tables.parents, fetch_parent, [&] { export_parent(parents, children); });
  static_cast<void>(close_parents());  // a release gives the run nothing to act on
  static_cast<void>(parents.Close());  // a failed write is reported by the writer
  static_cast<void>(children.Close());
  return db::kSuccess;
}

}  // namespace wendro::counting
