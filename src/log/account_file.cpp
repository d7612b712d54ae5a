#include "log/account_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <string_view>
#include <vector>

#include "log/account.h"
#include "log/codepage.h"
#include "log/console.h"
#include "log/cut_values_file.h"
#include "log/not_taken_file.h"
#include "log/run_log.h"

namespace wendro::log {
namespace {

namespace account = log::account;

// Values from the databases are cut to these widths in the account.
constexpr std::size_t kNameWidth = 60;
constexpr std::size_t kKeyWidth = 40;
constexpr std::size_t kValueWidth = 30;

// The tool's own words on their way into the account: every German text of
// the account passes here, values from the databases never do.
std::string Tool_Text(std::string_view text) { return Own_Text(text); }

// Characters, not bytes, of a tool text (UTF-8 in the sources), so that
// its column stays as wide once the text is in the installation's code page.
std::size_t Characters(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The bytes of the first character of a non-empty value in the
// installation's code page: one in the 8-bit code pages; in UTF-8 a byte that
// begins no well-formed sequence is a character of its own.
std::size_t Character_Size(std::string_view value) {
  for (std::size_t n = 1; n < 4 && n < value.size(); ++n) {
    if (Cut_Length(value, n) == n) return n;
  }
  return std::min<std::size_t>(value.size(), 4);
}

// One line of the account, built column by column.
class Line {
 public:
  // A tool text, padded on the right to width characters.
  Line& Words(std::string_view text, std::size_t width = 0) {
    text_ += Tool_Text(text);
    Pad(Characters(text), width);
    return *this;
  }
  // A value from a database or the command line: line breaks and other
  // control bytes become '?', and it is cut to limit characters of the
  // installation's code page, never inside one.
  Line& Data(std::string_view value, std::size_t limit, std::size_t width = 0) {
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < value.size() && characters < limit) {
      const std::size_t step = Character_Size(value.substr(i));
      for (std::size_t k = i; k < i + step; ++k) {
        const unsigned char c = static_cast<unsigned char>(value[k]);
        text_ += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
      }
      i += step;
      ++characters;
    }
    Pad(characters, width);
    return *this;
  }
  // A count, right-aligned in width characters.
  Line& Number(long long n, std::size_t width) {
    const std::string digits = std::to_string(n);
    Pad(0, width > digits.size() ? width - digits.size() : 0);
    text_ += digits;
    return *this;
  }
  // A tool text, padded on the left to width characters.
  Line& Words_Right(std::string_view text, std::size_t width) {
    Pad(Characters(text), width);
    text_ += Tool_Text(text);
    return *this;
  }
  std::string End() {
    while (!text_.empty() && text_.back() == ' ') text_.pop_back();
    return text_ + "\n";
  }

 private:
  void Pad(std::size_t used, std::size_t width) {
    if (used < width) text_.append(width - used, ' ');
  }
  std::string text_;
};

constexpr std::size_t kTable = 13;
constexpr std::size_t kFile = 12;
constexpr std::size_t kTenant = 12;
constexpr std::size_t kLabel = 34;

// The tenant of a row, "-" for the tables written once.
Line& Tenant_Column(Line& line, std::string_view tenant) {
  return tenant.empty() ? line.Words("-", kTenant) : line.Data(tenant, kTenant - 1, kTenant);
}

// A section's title, after an empty line.
std::string Title(std::string_view words) {
  std::string text(1, '\n');
  text += Line().Words(words).End();
  return text;
}

std::string Label_Line(std::string_view label, std::string_view value_words) {
  return Line().Words(label, kLabel).Words(": ").Words(value_words).End();
}

std::string Label_Data(std::string_view label, std::string_view value) {
  return Line().Words(label, kLabel).Words(": ").Data(value, kNameWidth).End();
}

// A code page text of the run (a finding, a driver's message) in full.
std::string Label_Text(std::string_view label, std::string_view value) {
  constexpr std::size_t kTextWidth = 1000;
  return Line().Words(label, kLabel).Words(": ").Data(value, kTextWidth).End();
}

std::string Label_Number(std::string_view label, long long n) {
  return Line().Words(label, kLabel).Words(": ").Number(n, 8).End();
}

int Exit_Status(int status) {
#if defined(_WIN32)
  return status;
#else
  return status & 0xFF;
#endif
}

// Where the names of the records not taken are, and how many there are.
std::string Names_Line() {
  const account::Run_Info& run = account::Run();
  if (run.names_failed) return Label_Line("Nicht übernommene Sätze", "Datei nicht geschrieben");
  Line line;
  line.Words("Nicht übernommene Sätze", kLabel).Words(": ").Words(kNotTakenName).Words(" (");
  return line.Number(run.names_written, 0).Words(run.names_written == 1 ? " Satz)" : " Sätze)").End();
}

// Where the values the rules cut are named, when there are any.
std::string Cuts_Line() {
  const account::Run_Info& run = account::Run();
  if (run.cuts_failed && run.cuts_written > 0) return Label_Line("Gekürzte Werte", "Datei nicht geschrieben");
  if (run.cuts_written == 0) return {};
  Line line;
  line.Words("Gekürzte Werte", kLabel).Words(": ").Words(kCutValuesName).Words(" (");
  return line.Number(run.cuts_written, 0).Words(run.cuts_written == 1 ? " Wert)" : " Werte)").End();
}

// The run's files that failed writes left incomplete, with the lines each
// lost: the run log, the not-taken file, the cut-values file (which only
// counts once a value was cut).
struct Incomplete_File {
  const char* name;
  const account::Run_Info::Lost_Lines* lost;
};
std::vector<Incomplete_File> Incomplete_Files() {
  const account::Run_Info& run = account::Run();
  std::vector<Incomplete_File> files;
  if (run.log_lost.lines > 0) files.push_back({"WendroRun#Log.txt", &run.log_lost});
  if (run.names_lost.lines > 0) files.push_back({kNotTakenName, &run.names_lost});
  if (run.cuts_lost.lines > 0 && run.cuts_written > 0) files.push_back({kCutValuesName, &run.cuts_lost});
  return files;
}

std::string Lost_Lines_Words(long long lines) {
  return std::to_string(lines) + (lines == 1 ? " Zeile" : " Zeilen") + " nicht geschrieben";
}

std::string Run_Section() {
  const account::Run_Info& run = account::Run();
  std::string text = Line().Words("WENDRO-BILANZ").End();
  text += Label_Data("Quelle (ODBC)", run.source);
  text += Label_Data("Ziel (ODBC)", run.target);
  text += Label_Line("Quelle ist das neue System", run.new_system_source ? "ja" : "nein");
  text += Label_Data("Beginn", run.started);
  text += Label_Data("Ende", run.ended);
  text += Label_Number("Laufstatus", run.status);
  text += Label_Number("Exit-Status", Exit_Status(run.exit_status));
  if (run.timed_out > 0) {
    text += Label_Line("Lauf abgebrochen", "Zeitüberschreitung nach " + std::to_string(run.timed_out) + " s bei " +
                                               run.timed_out_at + ", Stand beim Abbruch");
  } else if (run.interrupted) {
    text += Label_Line("Lauf abgebrochen", "mit Strg+C, Stand beim Abbruch");
  }
  text += Names_Line();
  text += Cuts_Line();
  for (const Incomplete_File& file : Incomplete_Files()) {
    text += Label_Line("Unvollständige Datei", std::string(file.name) + ": " + Lost_Lines_Words(file.lost->lines) +
                                                   " (" + file.lost->why + ")");
  }
  if (!run.lost_from.empty()) text += Label_Data("Verbindung zum Ziel verloren ab", run.lost_from);
  return text;
}

// Count columns: each header and its numbers right-aligned, two blanks
// before the longest header.
std::size_t Count_Width(std::string_view header) { return Characters(header) + 2; }

constexpr std::string_view kExportCounts[] = {"Gelesen",   "Geschrieben",  "Ausgelassen",
                                              "OhneKomm",  "KeinTerminal", "Nachlesefehler",
                                              "Leseabbruch"};
// The rows a source table held when the export began, and those of them
// that were never read.
constexpr std::string_view kHeldCounts[] = {"Bestand", "NieGelesen"};
constexpr std::string_view kImportCounts[] = {"Gelesen",      "Übersprungen",     "Eingefügt",
                                              "Aktualisiert", "BereitsVorhanden", "NichtÜbernommen"};

template <std::size_t N>
Line& Count_Headers(Line& line, const std::string_view (&headers)[N]) {
  for (std::string_view header : headers) line.Words_Right(header, Count_Width(header));
  return line;
}

template <std::size_t N>
Line& Counts(Line& line, const std::string_view (&headers)[N], const long long (&values)[N]) {
  for (std::size_t i = 0; i < N; ++i) line.Number(values[i], Count_Width(headers[i]));
  return line;
}

std::string Export_Section() {
  std::string text = Title("EXPORT");
  Line header;
  header.Words("Tabelle", kTable).Words("Datei", kFile);
  Count_Headers(header, kExportCounts);
  text += Count_Headers(header, kHeldCounts).End();
  for (int i = 0; i < account::kSourceCount; ++i) {
    const auto table = static_cast<account::Source>(i);
    const account::Source_Counts& c = account::Of(table);
    const long long values[] = {c.read,         c.written,      c.Left_Out(),       c.left_out[0],
                                c.left_out[1], c.left_out[2], c.broken_cursors};
    Line line;
    line.Words(account::Source_Name(table), kTable).Words(account::Source_File(table), kFile);
    Counts(line, kExportCounts, values);
    if (c.held < 0) {
      line.Words_Right("-", Count_Width(kHeldCounts[0])).Words_Right("-", Count_Width(kHeldCounts[1]));
    } else {
      line.Number(c.held, Count_Width(kHeldCounts[0])).Number(c.Never_Read(), Count_Width(kHeldCounts[1]));
    }
    text += line.End();
  }
  return text;
}

std::string Import_Row(account::Target table, std::string_view tenant, const account::Target_Counts& counts,
                       const account::Tenant_Counts& row) {
  Line line;
  Tenant_Column(line.Words(account::Target_Name(table), kTable), tenant);
  const long long values[] = {counts.lines_read, counts.skipped, row.inserted,
                              row.updated,       row.already,    row.not_taken + row.not_reached};
  return Counts(line, kImportCounts, values).End();
}

// A line under a table's rows for records that reached no tenant; none
// when n is 0.
std::string Note_Row(account::Target table, std::string_view words, long long n) {
  if (n == 0) return {};
  return Line().Words(account::Target_Name(table), kTable).Words(words).Number(n, 0).End();
}

std::string Import_Section() {
  std::string text = Title("IMPORT");
  Line header;
  header.Words("Tabelle", kTable).Words("Mandant", kTenant);
  text += Count_Headers(header, kImportCounts).End();
  for (int i = 0; i < account::kTargetCount; ++i) {
    const auto table = static_cast<account::Target>(i);
    const account::Target_Counts& counts = account::Of(table);
    if (counts.tenants.empty()) {
      // No copy reached a tenant: every record read stands as not taken.
      account::Tenant_Counts none;
      none.not_taken = counts.not_reached + counts.no_tenant;
      text += Import_Row(table, "", counts, none);
    }
    for (const account::Tenant_Counts& row : counts.tenants) text += Import_Row(table, row.tenant, counts, row);
    text += Note_Row(table, "Mandantenliste abgebrochen, nicht übernommen: ", counts.not_reached);
    text += Note_Row(table, "kein Mandant im Ziel, nicht übernommen: ", counts.no_tenant);
  }
  return text;
}

// Target tables without the unique key that keeps a second run from writing
// their rows twice; nothing when every key is there.
std::string Keys_Section() {
  const std::vector<account::Missing_Key>& missing = account::Missing_Keys();
  if (missing.empty()) return {};
  std::string text = Title("ZIELSCHLÜSSEL FEHLEN");
  for (const account::Missing_Key& key : missing) {
    text += Line()
                .Words(account::Target_Name(key.table), kTable)
                .Words("(")
                .Words(key.columns)
                .Words("): ")
                .Words(key.consequence)
                .End();
  }
  return text;
}

// The listed columns of differences: table, tenant, key, column, value
// written (or meant to be), value found.
std::string Difference_Lines(const std::vector<account::Difference>& listed) {
  std::string text = Line()
                         .Words("Tabelle", kTable)
                         .Words("Mandant", kTenant)
                         .Words("Schlüssel", kKeyWidth + 1)
                         .Words("Spalte", 8)
                         .Words("Geschrieben", kValueWidth + 1)
                         .Words("Vorgefunden")
                         .End();
  for (const account::Difference& d : listed) {
    Line line;
    Tenant_Column(line.Words(account::Target_Name(d.table), kTable), d.tenant);
    line.Data(d.key, kKeyWidth, kKeyWidth + 1);
    if (!d.row_of.empty()) {
      line.Words("(in der Zeile von ").Data(d.row_of, kKeyWidth);
      line.Words(d.column.empty() ? ", nichts überschrieben)" : ", überschrieben: " + d.column + ")");
    } else if (d.column.empty()) {
      line.Words(d.extra ? "(Satz zusätzlich)" : "(Satz fehlt)");
    } else {
      line.Words(d.column, 8).Data(d.written, kValueWidth, kValueWidth + 1).Data(d.found, kValueWidth);
    }
    text += line.End();
  }
  return text;
}

// Records refused on their key whose row in the target holds other values:
// not taken, with the columns that differ.
std::string Present_Section() {
  const account::Present_Counts& present = account::Present();
  if (present.rows == 0) return {};
  std::string text = Title("IM ZIEL SCHON VORHANDEN, MIT ANDEREN WERTEN");
  text += Label_Number("Sätze", present.rows);
  text += Difference_Lines(present.listed);
  if (present.unlisted > 0) text += Label_Number("Weitere Abweichungen", present.unlisted);
  return text;
}

std::string Grid_Section() {
  std::string text = Title("RASTER");
  text += Label_Number("Plätze für Terminals", account::Grid_Placed(account::Grid_Item::Terminal));
  text += Label_Number("Plätze für externe Leser", account::Grid_Placed(account::Grid_Item::Reader));
  text += Label_Number("Ohne Platz (Raster voll)", account::Grid_Full());
  text += Label_Number("Ohne Platz (Abfrage fehlgeschl.)", account::Grid_Failed());
  if (account::Grid_Full() + account::Grid_Failed() > 0) {
    text += Line().Words("Achtung: Einträge ohne Platz bitte im neuen System von Hand platzieren.").End();
  }
  return text;
}

std::string Uvw_Section() {
  std::string text = Title("UVW-NUMMERN");
  text += Label_Number("Aus der Typsaldotabelle", account::Uvw_Count(account::Uvw::Found));
  text += Label_Number("Neu vergeben", account::Uvw_Count(account::Uvw::Fresh));
  text += Label_Number("Ohne Nummer (zu groß)", account::Uvw_Count(account::Uvw::Too_Big));
  text += Label_Number("Ohne Saldotabelle im Ziel", account::Uvw_Count(account::Uvw::From_Line));
  return text;
}

std::string Check_Section() {
  const account::Check_Counts& check = account::Check();
  std::string text = Title("PRÜFUNG (Rücklesen)");
  if (check.unreachable) {
    return text + Line().Words("nicht durchgeführt (Ziel nach Verbindungsverlust nicht erreichbar)").End();
  }
  if (!check.made) {
    const account::Run_Info& run = account::Run();
    const char* why = run.timed_out > 0     ? "nicht durchgeführt (Lauf nach Zeitüberschreitung abgebrochen)"
                      : run.interrupted     ? "nicht durchgeführt (Lauf mit Strg+C abgebrochen)"
                      : run.target_reached  ? "nicht durchgeführt (WENDRO_VERIFY=0)"
                      : run.source_reached  ? "nicht durchgeführt (Ziel nicht erreicht)"
                                            : "nicht durchgeführt (Quelle nicht erreicht)";
    return text + Line().Words(why).End();
  }
  if (check.journal_lost) {
    text += Line().Words("abgebrochen (Zwischendatei nicht geschrieben, siehe WendroRun#Log.txt)").End();
  } else if (check.broken) {
    text += Line().Words("abgebrochen (Lesefehler, siehe WendroRun#Log.txt)").End();
  }
  text += Label_Number("Geprüfte Sätze", check.checked);
  text += Label_Number("Fehlende Sätze", check.missing);
  text += Label_Number("Abweichende Werte", check.differing);
  text += Label_Number("Zusätzliche Sätze", check.extra);
  if (check.merged > 0) text += Label_Number("Sätze in fremder Zeile", check.merged);
  if (check.listed.empty()) return text;
  text += Difference_Lines(check.listed);
  if (check.unlisted > 0) text += Label_Number("Weitere Abweichungen", check.unlisted);
  return text;
}


// How many of what, in the singular for one: "1 Satz", "3 Sätze".
std::string Count_Of(long long n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string Connection_Side(bool target) { return target ? "Ziel" : "Quelle"; }

void Connection_Links(std::vector<std::string>& links) {
  const account::Run_Info& run = account::Run();
  if (run.source_connection.lost) links.push_back("Verbindung zur Quelle verloren");
  if (run.target_connection.lost) links.push_back("Verbindung zum Ziel verloren");
  // The read-back goes through the same conversion and finds what it wrote:
  // only the count of such values shows what the server holds instead.
  for (const account::Connection_Info* c : {&run.source_connection, &run.target_connection}) {
    if (c->umlauts_written == 0) continue;
    links.push_back("Zeichensatz der Verbindung " + c->mismatched_charset + " : " +
                    Count_Of(c->umlauts_written, "Wert", "Werte") + " mit Umlauten geschrieben, im Ziel verfälscht");
  }
}

// The source tables the export counts: the new system as the source gives
// its terminals and their readers only.
bool Counted_Table(account::Source table) {
  switch (table) {
    case account::Source::Zcs1140Trm:
    case account::Source::Zcs401Zls: return true;
    default: return !account::Run().new_system_source;
  }
}

// Whether the export of the table stopped before reading because a
// transfer file of that export could not be created: the file is the link
// that broke, not the source.
bool Export_Stopped_By_File(account::Source table) {
  const auto not_created = [](account::File file) { return account::Of(file).not_created; };
  switch (table) {
    case account::Source::O2101SalTab:
    case account::Source::G2101SalLst: return not_created(account::File::SldKopf) || not_created(account::File::SldPos);
    case account::Source::O2100TastTab:
    case account::Source::O2108Tta: return not_created(account::File::TstKopf) || not_created(account::File::TstPos);
    default: return not_created(account::File::Device);
  }
}

// Source -> export: every read due was made, unless a cursor broke off.
void Source_Links(std::vector<std::string>& links) {
  for (int i = 0; i < account::kSourceCount; ++i) {
    const auto table = static_cast<account::Source>(i);
    if (Export_Stopped_By_File(table)) continue;
    const account::Source_Counts& c = account::Of(table);
    const std::string name = account::Source_Name(table);
    if (c.held < 0 && Counted_Table(table)) links.push_back(name + ": Bestand nicht gezählt");
    if (c.held >= 0 && c.due != c.read) {
      links.push_back(name + ": " + std::to_string(c.read) + " von " + Count_Of(c.due, "Zeile", "Zeilen") +
                      " gelesen" + (c.broken_cursors > 0 ? " (Leseabbruch)" : ""));
    } else if (c.broken_cursors > 0) {
      links.push_back(name + ": Leseabbruch, " + Count_Of(c.broken_cursors, "Cursor", "Cursor") +
                      " vorzeitig beendet");
    }
    if (table == account::Source::Zcs1140Trm && account::Run().com_deleted_left_out > 0) {
      links.push_back(name + ": " + Count_Of(account::Run().com_deleted_left_out, "Satz", "Sätze") +
                      " ohne Kommunikationsparameter, diese hat der Lauf in Zcs1140Com gelöscht");
    }
    if (c.left_out[static_cast<std::size_t>(account::Reason::Lookup_Failed)] > 0) {
      links.push_back(name + ": " +
                      Count_Of(c.left_out[static_cast<std::size_t>(account::Reason::Lookup_Failed)], "Satz",
                               "Sätze") +
                      " wegen Nachlesefehler nicht übernommen");
    }
  }
}

const char* Target_File(account::Target table) {
  static constexpr const char* kFiles[] = {"Device.dat", "Device.dat",  "SldKopf.dat",
                                           "SldPos.dat", "TstKopf.dat", "TstPos.dat"};
  return kFiles[static_cast<std::size_t>(table)];
}

// The lines the import read of a file, by its tables' counts.
long long Lines_Taken_Up(account::File file) {
  long long lines = 0;
  for (int i = 0; i < account::kTargetCount; ++i) {
    const auto table = static_cast<account::Target>(i);
    if (account::File_Of(Target_File(table)) == static_cast<int>(file)) lines += account::Of(table).lines_read;
  }
  return lines;
}

// Export -> file -> import: what the export wrote reached the file, and the
// import read every line of it.
void File_Links(std::vector<std::string>& links) {
  for (int i = 0; i < account::kFileCount; ++i) {
    const auto file = static_cast<account::File>(i);
    const account::File_Counts& f = account::Of(file);
    const std::string name = account::File_Name(file);
    const long long exported = account::Lines_Exported(file);
    if (f.not_created) {
      const long long held = account::Reads_Due(file);
      links.push_back(name + ": 0 von " + Count_Of(held < 0 ? exported : held, "Zeile", "Zeilen") +
                      " importiert (Datei nicht erzeugt)");
      continue;
    }
    if (f.created && (f.write_failed || f.in_file != exported)) {
      links.push_back(name + ": " + std::to_string(f.in_file) + " von " + Count_Of(exported, "Zeile", "Zeilen") +
                      " in der Datei" + (f.write_failed ? " (Schreibfehler)" : ""));
      continue;
    }
    if (!f.created && exported > 0) {
      links.push_back(name + ": " + Count_Of(exported, "Zeile", "Zeilen") + " geschrieben, Datei nicht erzeugt");
      continue;
    }
    if (f.created && !f.opened) {
      links.push_back(name + ": nicht importiert");
      continue;
    }
    if (!f.opened) continue;
    const long long expected = f.created ? f.in_file : f.read + f.cut;
    if (f.read + f.cut != expected) {
      // Lines the import read of the file, not rows it wrote: those are the
      // tables' own links.
      links.push_back(name + ": " + std::to_string(f.read + f.cut) + " von " + Count_Of(expected, "Zeile", "Zeilen") +
                      " vom Import gelesen");
    } else if (Lines_Taken_Up(file) != f.read + f.cut) {
      links.push_back(name + ": " + Count_Of(f.read + f.cut - Lines_Taken_Up(file), "Zeile", "Zeilen") +
                      " ohne bekannte Satzart");
    }
  }
}

// Import: every line read arrived for every tenant, or is counted as not
// taken; the items without a grid place must be placed by hand.
void Import_Links(std::vector<std::string>& links) {
  for (int i = 0; i < account::kTargetCount; ++i) {
    const auto table = static_cast<account::Target>(i);
    const account::Target_Counts& counts = account::Of(table);
    const std::string name = account::Target_Name(table);
    long long lost = counts.skipped + (counts.tenants.empty() ? counts.not_reached + counts.no_tenant : 0);
    for (const account::Tenant_Counts& row : counts.tenants) {
      lost += row.not_taken + row.not_reached;
      const long long booked = row.inserted + row.updated + row.already + row.not_taken + row.not_reached;
      if (booked != counts.lines_read - counts.skipped) {
        // The tenant is a value of the target, in the code page: the link is
        // the tool's text, UTF-8, until the account is written.
        std::string who = name;
        if (!row.tenant.empty()) who.append(" ").append(Code_Page_To_Utf8(row.tenant));
        links.push_back(who + ": " +
                        Count_Of(counts.lines_read - counts.skipped, "Zeile", "Zeilen") + " gelesen, " +
                        std::to_string(booked) + " verbucht");
      }
    }
    if (lost > 0) links.push_back(name + ": " + Count_Of(lost, "Satz", "Sätze") + " nicht übernommen");
  }
  if (account::Grid_Full() > 0) {
    links.push_back(Count_Of(account::Grid_Full(), "Eintrag", "Einträge") +
                    " ohne Rasterplatz (Raster voll, von Hand platzieren)");
  }
  if (account::Grid_Failed() > 0) {
    links.push_back(Count_Of(account::Grid_Failed(), "Eintrag", "Einträge") +
                    " ohne Rasterplatz (Rasterabfrage fehlgeschlagen)");
  }
  // The rules took a failed lookup for "no row" and went on: what these
  // records got (a place, a number) is not what the lookup would have given.
  for (const account::Failed_Lookup& failed : account::Failed_Lookups()) {
    links.push_back(std::string(account::Target_Name(failed.table)) + ": Nachschlagen fehlgeschlagen (" +
                    failed.lookup + "), " + Count_Of(failed.records, "Satz", "Sätze") +
                    " wie ohne Treffer übernommen");
  }
}

// The run's own files: each one that lost lines.
void Lost_Lines_Links(std::vector<std::string>& links) {
  for (const Incomplete_File& file : Incomplete_Files()) {
    links.push_back(std::string(file.name) + " unvollständig: " + Lost_Lines_Words(file.lost->lines));
  }
}

// Read-back: every row the run meant to leave was found as written.
void Check_Links(std::vector<std::string>& links) {
  const account::Check_Counts& check = account::Check();
  if (check.unreachable) links.push_back("Rücklesen nicht durchgeführt: Ziel nach Verbindungsverlust nicht erreichbar");
  if (!check.made) return;
  long long written = 0;
  for (int i = 0; i < account::kTargetCount; ++i) {
    for (const account::Tenant_Counts& row : account::Of(static_cast<account::Target>(i)).tenants) {
      written += row.inserted + row.updated;
    }
  }
  if (check.journal_lost) {
    links.push_back("Rücklesen abgebrochen (Zwischendatei nicht geschrieben), nicht alles geprüft");
  } else if (check.broken) {
    links.push_back("Rücklesen abgebrochen, nicht alles geprüft");
  } else if (check.writes != written) {
    links.push_back("Rücklesen: " + std::to_string(check.writes) + " von " +
                    Count_Of(written, "geschriebenen Satz", "geschriebenen Sätzen") + " geprüft");
  }
  if (check.missing > 0) links.push_back("Rücklesen: " + Count_Of(check.missing, "Satz fehlt", "Sätze fehlen"));
  if (check.differing > 0) {
    links.push_back("Rücklesen: " + Count_Of(check.differing, "Abweichung", "Abweichungen"));
  }
  if (check.extra > 0) {
    links.push_back("Rücklesen: " + Count_Of(check.extra, "zusätzlicher Satz", "zusätzliche Sätze") +
                    " unter geschriebenem Schlüssel");
  }
  if (check.merged > 0) {
    links.push_back("Rücklesen: " + Count_Of(check.merged, "Quellsatz", "Quellsätze") +
                    " in die Zeile eines anderen geschrieben, keine eigene Zeile im Ziel");
  }
}

// What a row of a table read per parent row belongs to; none for the
// tables read whole.
const char* Parent_Noun(account::Source table) {
  switch (table) {
    case account::Source::Zcs401Zls: return "Terminal";
    case account::Source::G2101SalLst: return "Saldotabelle";
    case account::Source::O2108Tta: return "Tastaturtabelle";
    default: return nullptr;
  }
}

// What the rules leave out, what the run took from an earlier run, and
// warnings on the connections: lines of their own that do not make the run
// incomplete.
std::vector<std::string> Notes() {
  std::vector<std::string> notes;
  if (!account::Run().target_reached) return notes;
  // What the read-back cannot see: both sides of a comparison went through
  // the same connection.
  for (bool target : {false, true}) {
    const account::Connection_Info& c = target ? account::Run().target_connection : account::Run().source_connection;
    if (!c.warning.empty()) notes.push_back("Warnung: " + Connection_Side(target) + ": " + c.warning);
  }
  if (account::Run().target_unlocked) {
    notes.push_back("Hinweis: Ziel ohne Sperre gegen einen zweiten gleichzeitigen Lauf (Datenbanksystem ohne solche Sperre)");
  }
  constexpr std::pair<account::Reason, const char*> kByRule[] = {
      {account::Reason::No_Communication, "ohne Kommunikationsparameter (OhneKomm)"},
      {account::Reason::No_Terminal, "keinem Terminal zugeordnet (KeinTerminal)"}};
  for (int i = 0; i < account::kSourceCount; ++i) {
    const auto table = static_cast<account::Source>(i);
    const account::Source_Counts& c = account::Of(table);
    const std::string name = account::Source_Name(table);
    const auto by_rule = [&](long long n, const std::string& words) {
      if (n == 0) return;
      notes.push_back("Nach Regel ausgelassen, kein Mangel: " + name + " " + Count_Of(n, "Satz", "Sätze") + " " + words);
    };
    for (const auto& [reason, words] : kByRule) {
      long long n = c.left_out[static_cast<std::size_t>(reason)];
      // Those whose parameters the run deleted itself are no leave-out by rule.
      if (table == account::Source::Zcs1140Trm && reason == account::Reason::No_Communication) {
        n -= account::Run().com_deleted_left_out;
      }
      by_rule(n, words);
    }
    const char* parent = Parent_Noun(table);
    if (parent == nullptr || c.held < 0) continue;
    by_rule(c.unread[static_cast<std::size_t>(account::Unread::No_Parent)],
            std::string("nie gelesen, ") + parent + " nicht in der Quelle");
    by_rule(c.unread[static_cast<std::size_t>(account::Unread::Parent_Left_Out)],
            std::string("nie gelesen, ") + parent + " keinem Terminal zugeordnet");
    if (c.Read_Again() > 0) {
      notes.push_back("Hinweis: " + name + " " + Count_Of(c.Read_Again(), "Satz", "Sätze") +
                      " ein weiteres Mal gelesen, " + parent + " mehrfach in der Quelle");
    }
  }
  for (const account::Cut_Count& c : account::Cuts()) {
    notes.push_back("Nach Regel gekürzt, kein Mangel: " + c.table + "." + c.column + " " +
                    Count_Of(c.values, "Wert", "Werte") + " auf " + std::to_string(c.width) + " Zeichen");
  }
  for (int i = 0; i < account::kFileCount; ++i) {
    const account::File_Counts& f = account::Of(static_cast<account::File>(i));
    if (f.opened && !f.created && !f.earlier.empty()) {
      notes.push_back(std::string("Hinweis: ") + account::File_Name(static_cast<account::File>(i)) +
                      " aus einem früheren Lauf (" + f.earlier + ") übernommen");
    }
  }
  for (const std::string& tenant : account::Repeated_Tenants()) {
    notes.push_back("Hinweis: Mandant " + Code_Page_To_Utf8(tenant) + " steht mehrfach in ZCS112MND, einmal beschrieben");
  }
  return notes;
}

std::string Connection_Section() {
  const account::Run_Info& run = account::Run();
  std::string text = Title("VERBINDUNGEN");
  for (bool target : {false, true}) {
    const account::Connection_Info& c = target ? run.target_connection : run.source_connection;
    const std::string side = Connection_Side(target);
    text += Label_Data(side + " Treiber", c.driver.empty() ? "-" : c.driver);
    text += Label_Data(side + " Server", c.server.empty() ? "-" : c.server);
    for (const std::string& finding : c.credentials) text += Label_Text(side + " Zugangsdaten", finding);
    if (!c.failure.empty()) text += Label_Text(side + " Verbindungsfehler", c.failure);
  }
  return text;
}

// Per transfer file: the lines the export wrote, found in the file once
// closed, read by the import and left out as cut.
constexpr std::string_view kFileCounts[] = {"Geschrieben", "InDerDatei", "Importiert", "Abgeschnitten"};

std::string File_Section() {
  std::string text = Title("DATEIEN");
  Line header;
  header.Words("Datei", kFile + 1);
  text += Count_Headers(header, kFileCounts).Words("  Herkunft").End();
  for (int i = 0; i < account::kFileCount; ++i) {
    const auto file = static_cast<account::File>(i);
    const account::File_Counts& f = account::Of(file);
    const long long values[] = {account::Lines_Exported(file), f.in_file, f.read, f.cut};
    Line line;
    line.Words(account::File_Name(file), kFile + 1);
    Counts(line, kFileCounts, values).Words("  ");
    if (f.not_created) {
      line.Words(f.refused ? "nicht erzeugt, vorhandene Datei nicht übernommen" : "nicht erzeugt");
    } else if (f.created) {
      line.Words(f.write_failed ? "dieser Lauf, Schreibfehler" : "dieser Lauf");
    } else if (f.opened) {
      line.Words("früherer Lauf ").Data(f.earlier, kValueWidth);
    } else {
      line.Words("-");
    }
    text += line.End();
  }
  for (int i = 0; i < account::kFileCount; ++i) {
    const account::File_Counts& f = account::Of(static_cast<account::File>(i));
    if (!f.not_created || f.not_created_why.empty()) continue;
    text += Line()
                .Words(account::File_Name(static_cast<account::File>(i)))
                .Words(" nicht erzeugt: ")
                .Data(f.not_created_why, 1000)
                .End();
  }
  return text;
}

// The connection a run that ended early failed on.
const account::Connection_Info& Failed_Connection() {
  const account::Run_Info& run = account::Run();
  return run.source_reached ? run.target_connection : run.source_connection;
}

// Why the connect failed, below the verdict of a run that ended early: what
// the credentials file gave first, then the driver's message.
std::string Cause_Lines() {
  const account::Connection_Info& failed = Failed_Connection();
  if (failed.refused) return {};
  std::string text;
  for (const std::string& finding : failed.credentials) text += Line().Words("Ursache: ").Data(finding, 1000).End();
  if (failed.failure.empty()) return text + Line().Words("Ursache: keine Meldung des Treibers").End();
  return text + Line().Words("Ursache: ").Data(failed.failure, 1000).End();
}

}  // namespace

std::string Timed_Out_Words() { return "Zeitüberschreitung nach " + std::to_string(account::Run().timed_out) + " s"; }

bool Verdict_Clean() {
  const account::Run_Info& run = account::Run();
  return !run.interrupted && run.target_reached && Broken_Links().empty();
}

std::vector<std::string> Broken_Links() {
  std::vector<std::string> links;
  if (!account::Run().target_reached) return links;
  Connection_Links(links);
  Source_Links(links);
  File_Links(links);
  Import_Links(links);
  Check_Links(links);
  Lost_Lines_Links(links);
  return links;
}

std::string Verdict_Line() {
  Line line;
  line.Words("ERGEBNIS: ");
  if (account::Run().timed_out > 0) {
    return line.Words("Lauf nicht beendet (" + Timed_Out_Words() + ") - Stand beim Abbruch oben und in WendroRun#Log.txt.")
        .End();
  }
  if (account::Run().interrupted) {
    return line.Words("Lauf nicht beendet (Strg+C) - Stand beim Abbruch oben und in WendroRun#Log.txt.").End();
  }
  if (!account::Run().target_reached) {
    line.Words("Lauf vorzeitig beendet, Status ").Number(account::Run().status, 0);
    // A refused connection is explained in the run log; a failed connect's
    // cause follows the verdict.
    const account::Connection_Info& failed = Failed_Connection();
    if (failed.refused) return line.Words(" - Einzelheiten in WendroRun#Log.txt.").End();
    return line
        .Words(account::Run().source_reached ? " - Verbindung zum Ziel fehlgeschlagen."
                                             : " - Verbindung zur Quelle fehlgeschlagen.")
        .End();
  }
  const std::size_t broken = Broken_Links().size();
  if (broken == 0) {
    return line.Words(account::Check().made ? "Alles übernommen und geprüft." : "Alles übernommen, nicht geprüft.")
        .End();
  }
  line.Words("NICHT vollständig (").Number(static_cast<long long>(broken), 0);
  return line.Words(broken == 1 ? " Mangel)" : " Mängel)").End();
}

// The rules' delete of the source's Zcs1140Com, as the run log gives it:
// said whether or not the target was reached, for the source has changed.
std::string Communication_Line() {
  const account::Run_Info& run = account::Run();
  if (!run.com_asked) return {};
  Line line;
  if (run.com_deleted) {
    line.Words("Zcs1140Com der Quelle geleert: ").Words(Count_Of(run.com_rows, "Satz", "Sätze"));
    return line.Words(", gesichert in ").Words(run.com_file).End();
  }
  line.Words("Zcs1140Com der Quelle nicht geleert: ");
  if (!run.com_saved) return line.Words("Sicherung in ").Words(run.com_file).Words(" fehlgeschlagen").End();
  return line.Words("Löschen fehlgeschlagen, Sätze gesichert in ").Words(run.com_file).End();
}

std::string Verdict_Text() {
  std::string text = Verdict_Line();
  if (!account::Run().interrupted && !account::Run().target_reached) text += Cause_Lines();
  for (const std::string& link : Broken_Links()) text += Line().Words("Mangel: ").Words(link).End();
  text += Communication_Line();
  for (const std::string& note : Notes()) text += Line().Words(note).End();
  return text;
}

std::string Console_Verdict() {
  // The account's "oben" is the account's own text; on the console nothing
  // of it stands above.
  if (account::Run().timed_out > 0) {
    return Line()
        .Words("ERGEBNIS: Lauf nicht beendet (" + Timed_Out_Words() +
               ") - Stand beim Abbruch in WendroRun#Bilanz.txt und WendroRun#Log.txt.")
        .End();
  }
  if (account::Run().interrupted) {
    return Line()
        .Words("ERGEBNIS: Lauf nicht beendet (Strg+C) - Stand beim Abbruch in WendroRun#Bilanz.txt und "
               "WendroRun#Log.txt.")
        .End();
  }
  std::string text = Verdict_Line();
  const std::vector<std::string> links = Broken_Links();
  if (!links.empty()) text += Line().Words("Mangel: ").Words(links.front()).End();
  return text;
}

std::string Account_Text() {
  std::string text = Run_Section();
  text += Connection_Section();
  text += Export_Section();
  text += File_Section();
  text += Import_Section();
  text += Keys_Section();
  text += Present_Section();
  text += Grid_Section();
  text += Uvw_Section();
  text += Check_Section();
  text += '\n';
  text += Verdict_Text();
  return text;
}

namespace {

// quiet: a failure is left to the account's own write at the end of the
// run, which names it.
bool Write_Account_Text(const std::string& text, bool quiet) {
  std::FILE* file = std::fopen(kAccountPath, "w");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file != nullptr && std::fclose(file) != 0) written = false;
  if (!written && !quiet) {
    Console_Printf(stdout, "Schreiben der Bilanzdatei %s fehlgeschlagen\n", kAccountPath);
    Log_Printf("Schreiben der Bilanzdatei %s fehlgeschlagen", kAccountPath);
  }
  if (quiet) return written;
  // On the console each file the run could not write whole, the account
  // itself too: it may be all that tells of the others.
  std::vector<std::pair<std::string, long long>> lost;
  for (const Incomplete_File& file : Incomplete_Files()) lost.emplace_back(file.name, file.lost->lines);
  if (!written) {
    // The lines that end beyond what reached the disk.
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(kAccountPath, error);
    const std::size_t kept = error || size > text.size() ? 0 : static_cast<std::size_t>(size);
    lost.emplace_back("WendroRun#Bilanz.txt", static_cast<long long>(std::count(text.begin() + kept, text.end(), '\n')));
  }
  for (const auto& [name, lines] : lost) {
    Console_Printf(stdout, "Datei %s unvollständig: %s\n", name.c_str(), Lost_Lines_Words(lines).c_str());
  }
  return written;
}

}  // namespace

std::string Account_Head_Text() {
  const account::Run_Info& run = account::Run();
  std::string text = Line().Words("WENDRO-BILANZ").End();
  text += Label_Data("Quelle (ODBC)", run.source);
  text += Label_Data("Ziel (ODBC)", run.target);
  text += Label_Data("Beginn", run.started);
  text += Label_Line("Nicht übernommene Sätze", kNotTakenName);
  text += '\n';
  text += Line().Words("ERGEBNIS: Lauf nicht beendet").End();
  return text;
}

bool Write_Account_Head() { return Write_Account_Text(Account_Head_Text(), /*quiet=*/true); }

bool Write_Account_File() { return Write_Account_Text(Account_Text(), /*quiet=*/false); }

}  // namespace wendro::log
