#include "game/card_register.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace tallumo {
namespace {

constexpr std::int32_t kNotCovered = -1;

std::size_t At(std::int32_t index) { return static_cast<std::size_t>(index); }

}  // namespace

CardRegister::CardRegister() { SetStages({*Pattern::Named("line")}); }

std::int32_t CardRegister::Add(CardEntry entry) {
  const auto card = CardCount();
  const Card& cells = entry.card;
  CardState& state = states_.emplace_back();
  state.first_cell = marked_at_.size();
  for (std::int32_t col = 0; col < cells.CardCols(); ++col) {
    for (std::int32_t row = 0; row < cells.CardRows(); ++row) {
      const std::string_view text = cells.CardCells(col, row);
      const std::int32_t cell = col * cells.CardCols() + row;
      if (ClassifyCell(text) != CellKind::kNumber) {
        marked_at_.push_back(0);
        continue;
      }
      marked_at_.push_back(kNotCovered);
      const std::string_view key = TrimText(text);
      auto found = index_.find(key);
      if (found == index_.end()) found = index_.try_emplace(std::string(key)).first;
      found->second.push_back({card, cell});
    }
  }
  cards_.push_back(std::move(entry));
  // The calls so far mark the new card as they marked the others, and it
  // takes its place among the winners.
  for (std::size_t k = 0; k < calls_.size(); ++k) {
    const auto found = index_.find(calls_[k]);
    if (found == index_.end()) continue;
    for (auto ref = found->second.rbegin(); ref != found->second.rend() && ref->card == card;
         ++ref) {
      if (MarkedAt(*ref) != kNotCovered) continue;
      MarkedAt(*ref) = static_cast<std::int32_t>(k + 1);
      call_marks_[k].push_back(*ref);
    }
  }
  PlaceCard(card);
  if (const std::int32_t call = states_[At(card)].win_call; call >= 0) {
    const auto later = std::ranges::upper_bound(winners_, call, {}, &Winner::call);
    winners_.insert(later, {card, call});
  }
  return card;
}

const CardEntry& CardRegister::Entry(std::int32_t card) const { return cards_[At(card)]; }

std::int32_t CardRegister::CommonSize() const {
  std::map<std::int32_t, std::int32_t> counts;
  for (const CardEntry& entry : cards_) ++counts[entry.card.CardCols()];
  std::int32_t size = 0;
  std::int32_t most = 0;
  for (const auto& [n, count] : counts) {
    if (count > most) {
      size = n;
      most = count;
    }
  }
  return size;
}

std::vector<std::int32_t> CardRegister::CardsOfOtherSizes() const {
  const std::int32_t common = CommonSize();
  std::vector<std::int32_t> others;
  for (std::int32_t card = 0; card < CardCount(); ++card) {
    if (Entry(card).card.CardCols() != common) others.push_back(card);
  }
  return others;
}

std::vector<std::vector<std::int32_t>> CardRegister::RepeatedSerials() const {
  std::map<std::string, std::size_t> group_of;
  std::vector<std::vector<std::int32_t>> groups;
  for (std::int32_t card = 0; card < CardCount(); ++card) {
    const auto [found, added] = group_of.try_emplace(SerialKey(Entry(card).serial), groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(card);
  }
  std::erase_if(groups, [](const std::vector<std::int32_t>& group) { return group.size() < 2; });
  return groups;
}

void CardRegister::KeepOutOfPlay(std::int32_t card, std::string reason) {
  CardState& state = states_[At(card)];
  state.out_of_play = std::move(reason);
  state.win_call = -1;
  state.win_mask = -1;
  std::erase_if(winners_, [card](const Winner& winner) { return winner.card == card; });
}

const std::optional<std::string>& CardRegister::OutOfPlay(std::int32_t card) const {
  return states_[At(card)].out_of_play;
}

void CardRegister::SetStages(std::vector<Pattern> stages) {
  assert(!stages.empty());
  stages_ = std::move(stages);
  stage_ = 0;
  CountStage();
}

void CardRegister::SetCurrentStage(std::int32_t stage) {
  assert(0 <= stage && stage < StageCount());
  stage_ = stage;
  CountStage();
}

std::vector<FileProblem> CardRegister::Refused() const {
  std::vector<FileProblem> refused;
  for (std::int32_t card = 0; card < CardCount(); ++card) {
    const auto found = refusals_.find(Entry(card).card.CardCols());
    if (found != refusals_.end()) refused.push_back({Entry(card).path, found->second});
  }
  return refused;
}

std::span<std::int32_t> CardRegister::CountsOf(std::int32_t card) {
  const CardState& state = states_[At(card)];
  if (!state.table) return {};
  return std::span(left_).subspan(state.first_count, At(state.table->MaskCount()));
}

std::span<const std::int32_t> CardRegister::CountsOf(std::int32_t card) const {
  const CardState& state = states_[At(card)];
  if (!state.table) return {};
  return std::span(left_).subspan(state.first_count, At(state.table->MaskCount()));
}

void CardRegister::CountStage() {
  tables_.clear();
  refusals_.clear();
  left_.clear();
  winners_.clear();
  for (std::int32_t card = 0; card < CardCount(); ++card) {
    PlaceCard(card);
    if (const std::int32_t call = states_[At(card)].win_call; call >= 0) {
      winners_.push_back({card, call});
    }
  }
  std::ranges::stable_sort(winners_, {}, &Winner::call);
}

void CardRegister::PlaceCard(std::int32_t card) {
  const std::int32_t size = Entry(card).card.CardCols();
  if (!tables_.contains(size)) {
    SizedTable sized = MakeMaskTable(stages_[At(stage_)], size);
    if (sized.table) {
      tables_[size] = std::make_shared<const MaskTable>(std::move(*sized.table));
    } else {
      tables_[size] = nullptr;
      refusals_[size] = std::move(sized.problem);
    }
  }
  CardState& state = states_[At(card)];
  state.table = tables_[size];
  state.first_count = left_.size();
  if (state.table) left_.resize(left_.size() + At(state.table->MaskCount()));
  CountCard(card);
}

void CardRegister::CountCard(std::int32_t card) {
  CardState& state = states_[At(card)];
  state.win_call = -1;
  state.win_mask = -1;
  if (!state.table) return;
  std::ranges::copy(FreshCounts(*state.table), CountsOf(card).begin());
  // The marked cells in the order the calls marked them.
  std::vector<std::pair<std::int32_t, std::int32_t>> marked;
  const auto cells = At(state.table->CardSize()) * At(state.table->CardSize());
  for (std::size_t cell = 0; cell < cells; ++cell) {
    const std::int32_t call = marked_at_[state.first_cell + cell];
    if (call != kNotCovered) marked.emplace_back(call, static_cast<std::int32_t>(cell));
  }
  std::ranges::sort(marked);
  for (const auto& [call, cell] : marked) CountCovered({card, cell}, call);
}

bool CardRegister::CountCovered(CellRef ref, std::int32_t call) {
  CardState& state = states_[At(ref.card)];
  if (!state.table) return false;
  const std::int32_t completed = CoverCell(*state.table, CountsOf(ref.card), ref.cell);
  if (completed < 0 || state.win_call >= 0 || state.out_of_play) return false;
  state.win_call = call;
  state.win_mask = completed;
  return true;
}

CallResult CardRegister::Call(std::string_view number) {
  calls_.emplace_back(TrimText(number));
  CallResult result;
  result.call = CallCount();
  std::vector<CellRef>& marks = call_marks_.emplace_back();
  const std::size_t old_winners = winners_.size();
  if (const auto found = index_.find(calls_.back()); found != index_.end()) {
    for (const CellRef ref : found->second) {
      std::int32_t& marked_at = MarkedAt(ref);
      if (marked_at != kNotCovered) continue;
      marked_at = result.call;
      marks.push_back(ref);
      if (CountCovered(ref, result.call)) winners_.push_back({ref.card, result.call});
    }
  }
  result.cells_marked = static_cast<std::int64_t>(marks.size());
  result.new_winners.assign(winners_.begin() + static_cast<std::ptrdiff_t>(old_winners),
                            winners_.end());
  return result;
}

bool CardRegister::Undo() {
  if (calls_.empty()) return false;
  const std::int32_t call = CallCount();
  for (const CellRef ref : call_marks_.back()) {
    MarkedAt(ref) = kNotCovered;
    const CardState& state = states_[At(ref.card)];
    if (state.table) UncoverCell(*state.table, CountsOf(ref.card), ref.cell);
  }
  while (!winners_.empty() && winners_.back().call == call) {
    CardState& state = states_[At(winners_.back().card)];
    state.win_call = -1;
    state.win_mask = -1;
    winners_.pop_back();
  }
  call_marks_.pop_back();
  calls_.pop_back();
  return true;
}

std::vector<OneToGo> CardRegister::OneToGoCards() const {
  std::vector<OneToGo> cards;
  for (std::int32_t card = 0; card < CardCount(); ++card) {
    const CardState& state = states_[At(card)];
    if (!state.table || state.win_call >= 0 || state.out_of_play) continue;
    const std::span<const std::int32_t> left = CountsOf(card);
    OneToGo one{card, {}};
    for (std::int32_t mask = 0; mask < state.table->MaskCount(); ++mask) {
      if (left[At(mask)] != 1) continue;
      for (const std::int32_t cell : state.table->MaskCells(mask)) {
        if (MarkedAt({card, cell}) != kNotCovered) continue;
        const Cell at = state.table->CellAt(cell);
        const std::string ball(TrimText(Entry(card).card.CardCells(at.col, at.row)));
        if (std::ranges::find(one.balls, ball) == one.balls.end()) one.balls.push_back(ball);
      }
    }
    if (!one.balls.empty()) cards.push_back(std::move(one));
  }
  return cards;
}

CellMark CardRegister::MarkOf(std::int32_t card, Cell cell) const {
  const std::int32_t size = Entry(card).card.CardCols();
  const std::int32_t call = MarkedAt({card, cell.col * size + cell.row});
  return {call != kNotCovered, call};
}

Claim CardRegister::ClaimCard(std::int32_t card) const {
  const CardEntry& entry = Entry(card);
  const CardState& state = states_[At(card)];
  Claim claim;
  claim.card = card;
  claim.entry = &entry;
  const std::int32_t size = entry.card.CardCols();
  for (std::int32_t col = 0; col < size; ++col) {
    for (std::int32_t row = 0; row < size; ++row) claim.marks.push_back(MarkOf(card, {col, row}));
  }
  claim.out_of_play = state.out_of_play;
  if (const auto refused = refusals_.find(size); refused != refusals_.end()) {
    claim.refused = refused->second;
  }
  if (!state.table) return claim;
  if (state.win_call >= 0) {
    claim.win_call = state.win_call;
    claim.winning_mask = state.table->MaskAt(state.win_mask);
    return claim;
  }
  const std::int32_t nearest = NearestMask(CountsOf(card));
  if (nearest < 0) return claim;
  for (const std::int32_t cell : state.table->MaskCells(nearest)) {
    if (MarkedAt({card, cell}) == kNotCovered) claim.missing.push_back(state.table->CellAt(cell));
  }
  return claim;
}

std::vector<Claim> CardRegister::ClaimBySerial(std::string_view serial) const {
  const std::string key = SerialKey(TrimText(serial));
  std::vector<Claim> claims;
  for (std::int32_t card = 0; card < CardCount(); ++card) {
    if (SerialKey(Entry(card).serial) == key) claims.push_back(ClaimCard(card));
  }
  return claims;
}

std::vector<std::vector<Winner>> StageWinners(const CardRegister& cards,
                                              const std::vector<Pattern>& stages,
                                              const std::vector<std::string>& calls) {
  CardRegister game = cards;
  while (game.Undo()) {
  }
  game.SetStages(stages);
  for (const std::string& call : calls) game.Call(call);
  std::vector<std::vector<Winner>> winners;
  for (std::int32_t stage = 0; stage < game.StageCount(); ++stage) {
    game.SetCurrentStage(stage);
    winners.push_back(game.Winners());
  }
  return winners;
}

}  // namespace tallumo
