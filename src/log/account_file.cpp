#include "log/account_file.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "log/account.h"
#include "log/codepage.h"
#include "log/console.h"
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
  // control bytes become '?', and it is cut to limit bytes.
  Line& Data(std::string_view value, std::size_t limit, std::size_t width = 0) {
    const std::size_t size = value.size() < limit ? value.size() : limit;
    for (std::size_t i = 0; i < size; ++i) {
      const unsigned char c = static_cast<unsigned char>(value[i]);
      text_ += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    Pad(size, width);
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

std::string Run_Section() {
  const account::Run_Info& run = account::Run();
  std::string text = Line().Words("WENDRO-BILANZ").End();
  text += Label_Data("Quelle (ODBC)", run.source);
  text += Label_Data("Ziel (ODBC)", run.target);
  text += Label_Line("Quelle ist das neue System", run.new_system_source ? "ja" : "nein");
  text += Label_Data("Beginn", run.started);
  text += Label_Data("Ende", run.ended);
  text += Label_Number("Laufstatus", run.status);
  text += Label_Number("Exit-Status", Exit_Status(run.status));
  if (run.interrupted) text += Label_Line("Lauf abgebrochen", "mit Strg+C, Stand beim Abbruch");
  text += Names_Line();
  if (!run.lost_from.empty()) text += Label_Data("Verbindung zum Ziel verloren ab", run.lost_from);
  return text;
}

// Count columns: each header and its numbers right-aligned, two blanks
// before the longest header.
std::size_t Count_Width(std::string_view header) { return Characters(header) + 2; }

constexpr std::string_view kExportCounts[] = {"Gelesen",   "Geschrieben",  "Ausgelassen",
                                              "OhneKomm",  "KeinTerminal", "Nachlesefehler",
                                              "Leseabbruch"};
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
  text += Count_Headers(header, kExportCounts).End();
  for (int i = 0; i < account::kSourceCount; ++i) {
    const auto table = static_cast<account::Source>(i);
    const account::Source_Counts& c = account::Of(table);
    const long long values[] = {c.read,         c.written,      c.Left_Out(),       c.left_out[0],
                                c.left_out[1], c.left_out[2], c.broken_cursors};
    Line line;
    line.Words(account::Source_Name(table), kTable).Words(account::Source_File(table), kFile);
    text += Counts(line, kExportCounts, values).End();
  }
  return text;
}

std::string Import_Row(account::Target table, std::string_view tenant, const account::Target_Counts& counts,
                       const account::Tenant_Counts& row) {
  Line line;
  Tenant_Column(line.Words(account::Target_Name(table), kTable), tenant);
  const long long values[] = {counts.lines_read, counts.skipped, row.inserted, row.updated, row.already, row.not_taken};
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
    if (d.column.empty()) {
      line.Words("(Satz fehlt)");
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
  if (account::Grid_Full() > 0) {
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
    const char* why = account::Run().target_reached ? "nicht durchgeführt (WENDRO_VERIFY=0)"
                                                    : "nicht durchgeführt (Ziel nicht erreicht)";
    return text + Line().Words(why).End();
  }
  if (check.broken) text += Line().Words("abgebrochen (Lesefehler, siehe WendroRun#Log.txt)").End();
  text += Label_Number("Geprüfte Sätze", check.checked);
  text += Label_Number("Fehlende Sätze", check.missing);
  text += Label_Number("Abweichende Werte", check.differing);
  if (check.listed.empty()) return text;
  text += Difference_Lines(check.listed);
  if (check.unlisted > 0) text += Label_Number("Weitere Abweichungen", check.unlisted);
  return text;
}

}  // namespace

std::string Verdict_Line() {
  const account::Check_Counts& check = account::Check();
  const long long not_arrived = account::Not_Arrived();
  const long long differing = check.missing + check.differing;
  Line line;
  line.Words("ERGEBNIS: ");
  if (account::Run().interrupted) {
    return line.Words("Lauf nicht beendet (Strg+C) - Stand beim Abbruch oben und in WendroRun#Log.txt.").End();
  }
  if (!account::Run().target_reached) {
    line.Words("Lauf vorzeitig beendet, Status ").Number(account::Run().status, 0);
    return line.Words(" - Einzelheiten in WendroRun#Log.txt.").End();
  }
  const long long unplaced = account::Grid_Full();
  const bool connection_held = account::Run().lost_from.empty() && !check.unreachable;
  if (not_arrived == 0 && differing == 0 && !check.broken && unplaced == 0 && connection_held) {
    return line.Words(check.made ? "Alles übernommen und geprüft." : "Alles übernommen, nicht geprüft.").End();
  }
  line.Number(not_arrived, 0).Words(" Sätze nicht übernommen, ");
  if (check.unreachable) {
    line.Words("nicht geprüft (Ziel nicht erreichbar)");
  } else if (!check.made) {
    line.Words("nicht geprüft");
  } else {
    line.Number(differing, 0).Words(" Abweichungen beim Rücklesen");
    if (check.broken) line.Words(", Prüfung abgebrochen");
  }
  if (unplaced > 0) line.Words(", ").Number(unplaced, 0).Words(" ohne Rasterplatz");
  return line.Words(" - Einzelheiten oben und in WendroRun#Log.txt.").End();
}

std::string Account_Text() {
  std::string text = Run_Section();
  text += Export_Section();
  text += Import_Section();
  text += Keys_Section();
  text += Present_Section();
  text += Grid_Section();
  text += Uvw_Section();
  text += Check_Section();
  text += '\n';
  text += Verdict_Line();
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
