// The clean verdict needs every link of the chain: a run whose counts all
// hold is clean, and taking any one count away, or adding any one fault,
// makes it fall with a line that names the link.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "log/account.h"
#include "log/account_file.h"
#include "support/test_env.h"

namespace wendro {
namespace {

namespace account = log::account;
using account::File;
using account::Outcome;
using account::Source;
using account::Target;

// Compared as the whole text, so a clean verdict may carry no further line; the rule cases below
// append theirs to it.
const std::string kClean = "ERGEBNIS: Alles übernommen und geprüft.\n";

// A run of two terminals and one balance table head for two tenants, step by
// step as the run reports it.
std::vector<std::function<void()>> Clean_Run() {
  // One transfer file's life up to the import: created, closed with n lines, opened again. The
  // File_Line_Read steps further down must add up to the same n. The steps capture this lambda by
  // copy because they outlive the function it is local to.
  auto lines = [](File file, long long n) {
    account::File_Created(file, true);
    account::File_Closed(file, true, n, false);
    account::File_Opened(file, "");
  };
  // Each report is a step of its own so that it can be left out alone. The first two places are
  // fixed, as the test treats indexes 0 and 1 differently. The counts fit together: 2 terminals
  // are held, read, written and imported once each, and 1 balance head goes to 2 tenants, which
  // makes the 4 checked writes of the last step.
  std::vector<std::function<void()>> steps = {
      [] { account::Run().target_reached = true; },
      [] { account::Check_Made(); },
      [] { account::Held(Source::Zcs1140Trm, 2); },
      [] { account::Held(Source::Zcs114Tsm, 0); },
      [] { account::Held(Source::O2101SalTab, 1); },
      [] { account::Held(Source::O2100TastTab, 0); },
      [] { account::Held_Per_Parent(Source::Zcs401Zls, 0, 0, {}); },
      [] { account::Held_Per_Parent(Source::G2101SalLst, 0, 0, {}); },
      [] { account::Held_Per_Parent(Source::O2108Tta, 0, 0, {}); },
      [] { account::Read(Source::Zcs1140Trm); },
      [] { account::Read(Source::Zcs1140Trm); },
      [] { account::Read(Source::O2101SalTab); },
      [] { account::Written(Source::Zcs1140Trm); },
      [] { account::Written(Source::Zcs1140Trm); },
      [] { account::Written(Source::O2101SalTab); },
      [=] { lines(File::Device, 2); },
      [=] { lines(File::SldKopf, 1); },
      [] { account::File_Line_Read(File::Device); },
      [] { account::File_Line_Read(File::Device); },
      [] { account::File_Line_Read(File::SldKopf); },
      [] { account::Line_Read(Target::Zcs1140Trm); },
      [] { account::Imported(Target::Zcs1140Trm, Outcome::Inserted); },
      [] { account::Line_Read(Target::Zcs1140Trm); },
      [] { account::Imported(Target::Zcs1140Trm, Outcome::Inserted); },
      [] { account::Line_Read(Target::Zcs119Mst); },
      [] { account::Imported(Target::Zcs119Mst, Outcome::Inserted, "01000", "1"); },
      [] { account::Imported(Target::Zcs119Mst, Outcome::Inserted, "02000", "2"); },
      [] { account::Writes_Checked(4); },
  };
  return steps;
}

// Replays the steps on a reset state, without the one at left_out, then adds the fault and returns
// the verdict. Passing steps.size() leaves nothing out, as the index never reaches it. The state
// stays in place afterwards, so the tests reset it at their end.
std::string Verdict_After(const std::vector<std::function<void()>>& steps, std::size_t left_out,
                          const std::function<void()>& fault = {}) {
  test::Reset_Tool_State();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i != left_out) steps[i]();
  }
  // An empty std::function tests as false; calling it would throw std::bad_function_call.
  if (fault) fault();
  return log::Verdict_Text();
}

TEST(VerdictLinks, CleanOnlyWhileEveryLinkHolds) {
  const std::vector<std::function<void()>> steps = Clean_Run();
  // Checked first, because the loop below proves nothing unless the complete run is clean.
  ASSERT_EQ(Verdict_After(steps, steps.size()), kClean);
  // The first step, the target reached, turns the verdict into the early
  // end's; every other one breaks a link.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const std::string verdict = Verdict_After(steps, i);
    EXPECT_NE(verdict, kClean) << "step " << i << " left out";
    if (i > 1) {
      // The leading newline makes sure that the word starts a line of its own below the result
      // line.
      EXPECT_NE(verdict.find("\nMangel: "), std::string::npos) << "step " << i << "\n" << verdict;
    }
  }
  test::Reset_Tool_State();
}

// Each fault comes on top of a complete clean run, so the numbers in its line are the clean counts
// plus the fault: one more line read from SldKopf.dat gives 2 of 1, and closing Device.dat with 1
// line gives 1 of the 2 written.
TEST(VerdictLinks, EachFaultNamesItsLink) {
  const std::vector<std::function<void()>> steps = Clean_Run();
  const struct {
    std::function<void()> fault;
    std::string line;
  } faults[] = {
      {[] { account::Cursor_Broken(Source::Zcs1140Trm); }, "Mangel: Zcs1140Trm: Leseabbruch, 1 Cursor vorzeitig beendet\n"},
      {[] {
         // Replaces the zeros of the clean run: 3 rows are held, 2 are due to be read and 1 has no
         // terminal in the source. One read before the cursor breaks gives "1 von 2".
         account::Held_Per_Parent(Source::Zcs401Zls, 3, 2, {1, 0});
         account::Read(Source::Zcs401Zls);
         account::Cursor_Broken(Source::Zcs401Zls);
       },
       "Mangel: Zcs401Zls: 1 von 2 Zeilen gelesen (Leseabbruch)\n"},
      {[] { account::Held_Per_Parent(Source::G2101SalLst, 4, 3, {0, 1}); }, "Mangel: G2101SalLst: 0 von 3 Zeilen gelesen\n"},
      {[] { test::Tool_Account().Connection_Lost(); }, "Mangel: Verbindung zum Ziel verloren\n"},
      {[] { account::File_Closed(File::Device, false, 1, true); }, "Mangel: Device.dat: 1 von 2 Zeilen in der Datei (Schreibfehler)\n"},
      {[] { account::File_Line_Read(File::SldKopf); }, "Mangel: SldKopf.dat: 2 von 1 Zeile vom Import gelesen\n"},
      {[] {
         // The line is reported as read before it is skipped, so the read and the booked lines
         // still agree and the skip itself is what the verdict names.
         account::Line_Read(Target::Zcs1140Trm);
         account::Skipped(Target::Zcs1140Trm);
       },
       "Mangel: Zcs1140Trm: 1 Satz nicht übernommen\n"},
      {[] { account::Imported(Target::Zcs119Mst, Outcome::Inserted, "02000", "2"); },
       "Mangel: Zcs119Mst 02000/2: 1 Zeile gelesen, 2 verbucht\n"},
      {[] { account::Grid(account::Grid_Item::Terminal, false, true); },
       "Mangel: 1 Eintrag ohne Rasterplatz (Rasterabfrage fehlgeschlagen)\n"},
      {[] { account::Check_Broken(); }, "Mangel: Rücklesen abgebrochen, nicht alles geprüft\n"},
      {[] { account::Check_Journal_Lost(); },
       "Mangel: Rücklesen abgebrochen (Zwischendatei nicht geschrieben), nicht alles geprüft\n"},
      {[] { account::Missing(Target::Zcs1140Trm, "", "T1"); }, "Mangel: Rücklesen: 1 Satz fehlt\n"},
      {[] { account::Differs(Target::Zcs1140Trm, "", "T1", "TrmTxt", "a", "b"); }, "Mangel: Rücklesen: 1 Abweichung\n"},
      {[] { account::Extra(Target::Zcs1140Trm, "", "T1"); },
       "Mangel: Rücklesen: 1 zusätzlicher Satz unter geschriebenem Schlüssel\n"},
      {[] { account::Left_Out(Source::Zcs1140Trm, account::Reason::Lookup_Failed); },
       "Mangel: Zcs1140Trm: 1 Satz wegen Nachlesefehler nicht übernommen\n"},
      {[] {
         // Failures are summed by function and table: the two of SQL_GetUvw give one line with 2
         // even though another lookup fails between them.
         account::Lookup_Failed_Went_On("SQL_GetUvw", Target::Zcs119Msd);
         account::Lookup_Failed_Went_On("SQL_GetPosTrm", Target::Zcs1140Trm);
         account::Lookup_Failed_Went_On("SQL_GetUvw", Target::Zcs119Msd);
       },
       "Mangel: Zcs119Msd: Nachschlagen fehlgeschlagen (SQL_GetUvw), 2 Sätze wie ohne Treffer übernommen\n"
       "Mangel: Zcs1140Trm: Nachschlagen fehlgeschlagen (SQL_GetPosTrm), 1 Satz wie ohne Treffer übernommen\n"},
  };
  for (const auto& f : faults) {
    const std::string verdict = Verdict_After(steps, steps.size(), f.fault);
    // rfind with position 0 matches at the very start of the text or not at all; what the brackets
    // hold differs from fault to fault and is left open.
    EXPECT_EQ(verdict.rfind("ERGEBNIS: NICHT vollständig (", 0), 0u) << verdict;
    EXPECT_NE(verdict.find(f.line), std::string::npos) << f.line << verdict;
  }
  // A leave-out by rule is a line of its own, as is a row read once more
  // for a parent row the source lists twice; the verdict stays clean.
  const struct {
    std::function<void()> counts;
    std::string line;
  } by_rule[] = {
      {[] { account::Left_Out(Source::Zcs1140Trm, account::Reason::No_Communication); },
       "Nach Regel ausgelassen, kein Mangel: Zcs1140Trm 1 Satz ohne Kommunikationsparameter (OhneKomm)\n"},
      {[] { account::Held_Per_Parent(Source::Zcs401Zls, 1, 0, {1, 0}); },
       "Nach Regel ausgelassen, kein Mangel: Zcs401Zls 1 Satz nie gelesen, Terminal nicht in der Quelle\n"},
      {[] { account::Held_Per_Parent(Source::O2108Tta, 2, 0, {0, 2}); },
       "Nach Regel ausgelassen, kein Mangel: O2108Tta 2 Sätze nie gelesen, Tastaturtabelle keinem Terminal "
       "zugeordnet\n"},
      {[] {
         // One row is held but due twice, as its terminal is listed twice. Two reads meet the 2
         // that are due, and the one beyond the single row becomes the note.
         account::Held_Per_Parent(Source::Zcs401Zls, 1, 2, {});
         account::Read(Source::Zcs401Zls);
         account::Read(Source::Zcs401Zls);
       },
       "Hinweis: Zcs401Zls 1 Satz ein weiteres Mal gelesen, Terminal mehrfach in der Quelle\n"},
  };
  // Compares the whole text, unlike the faults above: the clean line, then exactly this one.
  for (const auto& r : by_rule) EXPECT_EQ(Verdict_After(steps, steps.size(), r.counts), kClean + r.line);
  test::Reset_Tool_State();
}

// A batch done again does its lookups again: those that failed the first
// time count once, for the second time.
TEST(VerdictLinks, FailedLookupOfABatchDoneAgainCountsOnce) {
  const std::vector<std::function<void()>> steps = Clean_Run();
  // The batch is undone and its lookup does not fail again, so the failure is dropped and the
  // verdict is clean.
  const std::string verdict = Verdict_After(steps, steps.size(), [] {
    test::Tool_Account().Begin_Batch();
    account::Lookup_Failed_Went_On("SQL_GetPosLes", Target::Zcs401Zls);
    test::Tool_Account().Batch_Undone();
  });
  EXPECT_EQ(verdict, kClean);
  // Here the lookup fails in the repeated batch too, and that batch is committed. The line must
  // say 1; a count that kept the undone attempt would say 2.
  const std::string again = Verdict_After(steps, steps.size(), [] {
    test::Tool_Account().Begin_Batch();
    account::Lookup_Failed_Went_On("SQL_GetPosLes", Target::Zcs401Zls);
    test::Tool_Account().Batch_Undone();
    account::Lookup_Failed_Went_On("SQL_GetPosLes", Target::Zcs401Zls);
    test::Tool_Account().Batch_Committed();
  });
  EXPECT_NE(again.find("Mangel: Zcs401Zls: Nachschlagen fehlgeschlagen (SQL_GetPosLes), 1 Satz wie ohne Treffer "
                       "übernommen\n"),
            std::string::npos)
      << again;
  test::Reset_Tool_State();
}

// A listed value is cut to 30 characters of the code page (UTF-8 here),
// never inside one, and its column padded by characters.
TEST(VerdictLinks, ListedValuesAreCutOnWholeCharacters) {
  test::Reset_Tool_State();
  // These two reports are all the run has besides the difference; the test looks for single lines
  // and does not need a complete run.
  account::Run().target_reached = true;
  account::Check_Made();
  std::string umlauts;
  // 31 letters of two bytes each make 62 bytes, one character more than the column holds.
  for (int i = 0; i < 31; ++i) umlauts += "Ä";
  account::Differs(Target::Zcs1140Trm, "", "T1", "TrmTxt", umlauts, "Ü");
  const std::string text = log::Account_Text();
  // 30 characters are 60 bytes here, hence substr(0, 60); a cut counted in bytes would leave 15
  // letters. The value fills its column exactly, so a single blank separates it from the second
  // value.
  EXPECT_NE(text.find("TrmTxt  " + umlauts.substr(0, 60) + " Ü\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Mangel: Rücklesen: 1 Abweichung\n"), std::string::npos) << text;
  test::Reset_Tool_State();
}

}  // namespace
}  // namespace wendro
