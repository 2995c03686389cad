#include "console/reports.h"

#include <cstring>

#include "console/keyboard.h"
#include "console/output.h"
#include "platform/machine.h"
#include "state/shared_state.h"

namespace {

void heading() { write_at(34, 6, "\e[33m【報告します】\e[0m"); }

void prompt() { write_at(32, 9, "< Hit Return Key >"); }

// The common form: heading, one red line on row 7, the prompt, the wait.
void simple_report(int column, const char* line, dos::Gloss gloss) {
  dos::gloss(gloss);
  draw_report_box();
  heading();
  write_at(column, 7, line);
  prompt();
  wait_for_return();
}

}  // namespace

void wait_for_return() {
  while (read_key() != kKeyEnter) {
  }
}

void report_same_directory() {
  dos::gloss(dos::Gloss::kSameDirectory);
  draw_report_box();
  write_at(12, 6, "\e[31m同一ドライブの同一ディレクトリが検索対象に含まれています。\e[0m");
  write_at(12, 7, "\e[31mこのような検索をする場合は、１対１で指定してください。\e[0m");
  prompt();
  wait_for_return();
}

void report_no_duplicates() {
  simple_report(21, "\e[31m重複するファイルが見つかりませんでした。\e[0m", dos::Gloss::kNoDuplicates);
}

void report_source_not_selected() {
  simple_report(21, "\e[31m検索元ディレクトリが選択されていません。\e[0m", dos::Gloss::kSourceNotSelected);
}

void report_target_not_selected() {
  simple_report(21, "\e[31m検索先ディレクトリが選択されていません。\e[0m", dos::Gloss::kTargetNotSelected);
}

void report_nothing_to_delete() {
  simple_report(22, "\e[31m削除するファイルが選択されていません。\e[0m", dos::Gloss::kNothingToDelete);
}

void report_too_many_directories() {
  dos::gloss(dos::Gloss::kTooManyDirectories);
  draw_report_box();
  write_at(12, 6, "\e[31mディレクトリ数が最大値（１０２４）を超過しました。        \e[0m");
  write_at(12, 7, "\e[31mディレクトリ数を処理可能な数まで減らしてください。    \e[0m");
  write_at(27, 8, "\e[41mプログラムを強制終了します\e[0m");
  prompt();
  wait_for_return();
}

void report_write_error() {
  dos::gloss(dos::Gloss::kWriteError);
  draw_report_box();
  write_at(32, 6, "\e[31mEMS Write Error\e[0m");
  write_at(27, 8, "\e[41mプログラムを強制終了します\e[0m");
  prompt();
  wait_for_return();
}

// The path is centred on row 7 when it fits the screen's width, and starts
// on row 8 otherwise; the column goes out as computed, 0 included.
void report_delete_failed(const char* path) {
  dos::gloss(dos::Gloss::kDeleteFailed);
  draw_report_box();
  heading();
  int n = static_cast<int>(strlen(path));
  if (n <= 80) {
    goto_xy((80 - n) / 2, 7);
  } else {
    goto_xy(0, 8);
  }
  con_printf("\e[31m%s\e[0m", path);
  write_at(23, 8, "\e[31mこのファイルの削除に失敗しました。\e[0m");
  prompt();
  wait_for_return();
}

// The question's meaning goes with its answer: a search may follow, with
// no box.
int ask_search_again() {
  dos::gloss(dos::Gloss::kSearchAgain);
  draw_report_box();
  heading();
  write_at(19, 7, "\e[31m重複ファイルのレコード数が０になりました。\e[0m");
  write_at(22, 9, "再検索を実行しますか？  [Y]es / [N]o");
  int answer = read_answer();
  dos::gloss(dos::Gloss::kNone);
  return answer;
}
