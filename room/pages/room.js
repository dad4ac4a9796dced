// The player's page: follow a printed card by its serial, or play a card
// dealt to this phone; the balls as they fall, the card's win told at once,
// the night's winners, Bingo!, and the fair draw checked at the end.
"use strict";

(() => {
  const G = TallumoGame;
  const Keep = TallumoKeep;
  const Alerts = TallumoAlerts;
  const $ = (id) => document.getElementById(id);
  const game = G.newGame();
  // The card followed: {serial, cells, token (dealt cards only)}.
  let card = null;
  const tapped = new Set();
  let announced = null;
  // The card's last verdict: {text, verdict, claimed: the stage it last won
  // a claim at, when known}.
  let lastVerdict = null;
  // Which game's and card's memory the marks and verdict are (see syncMemory).
  let memoryOf = null;
  // The stage and card the win was last told for, so it is told once.
  let bingoToldFor = null;
  // Each stage's pattern by its number, for the winners' lines.
  const patterns = new Map();
  const BINGO_TEXT = 'Bingo! Press Bingo! to claim';

  const params = new URLSearchParams(location.search);
  const tokenOfHash = () => new URLSearchParams(location.hash.slice(1)).get('t');

  function marked(number) {
    if (number === 0) return true;
    const called = game.calls.includes(number);
    return $('mark-by-tap').checked ? called && tapped.has(number) : called;
  }

  // In tap mode a called number is "7 called" until tapped, "7 marked" after.
  function cellName(number) {
    if (number === 0) return 'free';
    if (!game.calls.includes(number)) return String(number);
    return $('mark-by-tap').checked && tapped.has(number) ? `${number} marked` : `${number} called`;
  }

  function drawCard() {
    if (!card) return;
    const size = card.cells.length;
    const head = $('card-head');
    head.replaceChildren();
    const letters = size === 5 && game.kind === 75 ? 'BINGO' : '';
    for (let col = 0; col < size; col++) {
      const th = document.createElement('th');
      th.scope = 'col';
      th.textContent = letters[col] ?? String(col + 1);
      head.append(th);
    }
    const body = $('card-body');
    body.replaceChildren();
    card.cells.forEach((row) => {
      const tr = document.createElement('tr');
      row.forEach((number) => {
        const td = document.createElement('td');
        td.dataset.number = number;
        td.textContent = number === 0 ? 'FREE' : String(number);
        if ($('mark-by-tap').checked && number !== 0) td.tabIndex = 0;
        tr.append(td);
      });
      body.append(tr);
    });
    markCard();
  }

  function markCard() {
    if (!card) return;
    for (const td of $('card-body').querySelectorAll('td')) {
      const number = Number(td.dataset.number);
      td.classList.toggle('marked', marked(number));
      td.classList.toggle('called', number !== 0 && game.calls.includes(number));
      td.classList.toggle('free', number === 0);
      td.setAttribute('aria-label', cellName(number));
    }
    const called = new Set(game.calls);
    const oneToGo = card && game.stage && game.stage.masks.some(
      (mask) => G.missing(card.cells, mask, called).length === 1);
    $('one-to-go').hidden = !oneToGo || covered();
  }

  // Whether the card covers one of the stage's masks with the balls called.
  function covered() {
    if (!card || !game.stage || game.ended) return false;
    const called = new Set(game.calls);
    return game.stage.masks.some((mask) => G.missing(card.cells, mask, called).length === 0);
  }

  // "Your bingo" while the card covers the stage's pattern and has not been
  // claimed at this stage; told once (live region, buzz, tone) as it comes.
  function showBingo() {
    const won = covered();
    const claimed = won && lastVerdict?.claimed === game.stage.stage;
    $('your-bingo').hidden = !won || claimed;
    const key = won ? `${Keep.gameKey(game)} ${game.stage.stage} ${card.serial}` : null;
    if (!won || claimed || bingoToldFor === key) {
      if (!won) bingoToldFor = null;
      return;
    }
    bingoToldFor = key;
    const before = $('announcer').textContent;
    $('announcer').textContent = before ? `${before}. ${BINGO_TEXT}` : BINGO_TEXT;
    if ($('vibrate').checked) Alerts.vibrate();
    if ($('sound').checked) Alerts.tone();
  }

  // "0017 won the line at ball 23", newest first, every stage's; a night's
  // earlier games' below ("... in game 1"), as long as the page is open.
  let winnersOf = null;
  let gameWinners = [];
  let earlierWinners = [];
  function showWinners() {
    const key = Keep.gameKey(game);
    if (winnersOf !== null && winnersOf.key !== key) {
      const suffix = winnersOf.number ? ` in game ${winnersOf.number}` : '';
      earlierWinners = [...gameWinners.map((w) => ({ ...w, text: w.text + suffix })),
                        ...earlierWinners];
    }
    winnersOf = { key, number: game.game?.number };
    gameWinners = [...game.winners].reverse().map((winner) => {
      const pattern = winner.pattern ?? patterns.get(winner.stage) ?? `stage ${winner.stage + 1}`;
      return { text: `${winner.serial} won the ${pattern} at ball ${winner.call}`,
               serial: winner.serial };
    });
    const list = $('winners');
    list.replaceChildren();
    for (const winner of [...gameWinners, ...earlierWinners]) {
      const li = document.createElement('li');
      li.textContent = winner.text;
      if (card && winner.serial === card.serial) li.className = 'ours';
      list.append(li);
    }
    $('winners-panel').hidden = list.childElementCount === 0;
  }

  function tap(td) {
    const number = Number(td.dataset.number);
    if (!$('mark-by-tap').checked || number === 0) return;
    if (!game.calls.includes(number)) {
      $('verdict').textContent = `${number} has not been called`;
      return;
    }
    if (tapped.has(number)) tapped.delete(number); else tapped.add(number);
    keepMemory();
    markCard();
  }

  // The card's tap marks and last verdict, kept by the browser for its game:
  // read when the card and its game are first known, written on each change.
  function syncMemory() {
    if (!card || !game.ready) return;
    const of = `${Keep.gameKey(game)} ${card.serial}`;
    if (memoryOf !== of) {
      memoryOf = of;
      const memory = Keep.cardMemory(game, card.serial);
      tapped.clear();
      memory.tapped.forEach((number) => tapped.add(number));
      // The card's stream may have told its last verdict first; the memory
      // adds the stage it won at.
      if (memory.verdict && (!lastVerdict || lastVerdict.text === memory.verdict.text)) {
        lastVerdict = memory.verdict;
        $('verdict').textContent = lastVerdict.text;
      }
      markCard();
    }
    keepMemory();
    if (card.token) Keep.keepDealt(game, card);
  }

  function keepMemory() {
    if (!card || !game.ready || memoryOf === null) return;
    Keep.keepCardMemory(game, card.serial, { tapped: [...tapped], verdict: lastVerdict });
  }

  // A verdict of this card's, from its claim or its stream; `stage` the
  // stage it was given at, when known.
  function showVerdict(verdict, stage) {
    const won = (verdict.verdict === 'bingo' || verdict.verdict === 'late') && stage !== undefined;
    lastVerdict = { text: verdict.text, verdict: verdict.verdict,
                    claimed: won ? stage : lastVerdict?.claimed };
    $('verdict').textContent = verdict.text;
    keepMemory();
    showBingo();
  }

  function showGame() {
    const last = game.calls[game.calls.length - 1];
    $('last-ball').textContent = last ? G.ballName(last, game.kind) : '–';
    $('count').textContent = G.countText(game);
    const recent = $('calls');
    recent.replaceChildren();
    for (const ball of game.calls.slice(-5).reverse()) {
      const li = document.createElement('li');
      li.textContent = G.ballName(ball, game.kind);
      recent.append(li);
    }
    $('stage').textContent = G.stageText(game.stage);
    G.drawPattern($('pattern'), game.stage, game.size);
    $('commitment').textContent = game.draw === 'random' ? game.commitment : 'none: the balls come from the hall\u2019s own cage';
    if (game.ended && game.draw === 'random') {
      $('seed').textContent = game.seed;
      const result = TallumoFair.verify(game.seed, game.commitment, game.calls, game.kind);
      $('verified').textContent = result.text;
      $('verified').classList.toggle('failed', !result.ok);
    } else {
      $('seed').textContent = game.ended ? 'none: a typed game' : 'not shown before the end';
      $('verified').textContent = '';
    }
    markCard();
    syncMemory();
    showWinners();
    showBingo();
    restoreDealt();
  }

  function announce(type, data) {
    if (type !== 'call') return;
    const name = G.ballName(data.ball, game.kind);
    if (announced === name) return;
    announced = name;
    $('announcer').textContent = name;
    if ($('speak').checked) Alerts.speak(name);
  }

  function notePatterns(type, data) {
    const stage = type === 'state' ? data.stage : type === 'stage' ? data : null;
    if (stage) patterns.set(stage.stage, stage.pattern);
  }

  function onEvent(type, data) {
    if (type === 'verdict') {
      showVerdict(data, game.stage?.stage);
      return;
    }
    if (type === 'verdicts') {
      const last = data.verdicts[data.verdicts.length - 1];
      if (last && last.text !== lastVerdict?.text) showVerdict(last, undefined);
      return;
    }
    notePatterns(type, data);
    const held = game.id;
    const applied = G.apply(game, type, data);
    const renewed = held !== null && game.id !== held;
    if (renewed) newGame();
    if (applied || renewed) {
      announce(type, data);
      showGame();
    }
  }

  // The next game of the night: a printed card plays on in it, a dealt one
  // ended with its game.
  function newGame() {
    tapped.clear();
    announced = null;
    $('verdict').textContent = '';
    if (!card || !card.token) return;
    card = null;
    history.replaceState(null, '', '/');
    $('card-panel').hidden = true;
    $('join').hidden = false;
    $('join-problem').textContent = 'Your card\u2019s game has ended: play on with a new card.';
  }

  function onConnection(up) {
    $('connection').textContent = up ? '' : 'Reconnecting\u2026';
  }

  async function getJson(path, options) {
    const response = await fetch(path, options);
    let body = {};
    try { body = await response.json(); } catch (e) { /* no JSON */ }
    return { ok: response.ok, status: response.status, body };
  }

  function showCard(found, title) {
    card = found;
    $('join').hidden = true;
    $('card-panel').hidden = false;
    $('card-title').textContent = title;
    drawCard();
    showGame();
  }

  async function followSerial(serial) {
    const answer = await getJson(`/printed/${encodeURIComponent(serial)}`);
    if (!answer.ok) {
      $('join-problem').textContent = answer.body.dealt
        ? `${serial} was dealt to a phone: open the card\u2019s own link on the phone that holds it`
        : answer.body.error || `No card ${serial}`;
      return;
    }
    history.replaceState(null, '', `/?serial=${encodeURIComponent(answer.body.serial)}`);
    showCard(answer.body, `Card ${answer.body.serial}`);
  }

  async function followToken(token) {
    const answer = await getJson(`/cards/${encodeURIComponent(token)}`);
    if (!answer.ok) {
      $('join-problem').textContent = answer.body.error || 'This card is not in play';
      return false;
    }
    showCard({ ...answer.body, token }, `Card ${answer.body.serial}, on this phone`);
    return true;
  }

  async function deal() {
    $('play').disabled = true;
    const answer = await getJson('/cards', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{}' });
    $('play').disabled = false;
    if (!answer.ok) {
      $('join-problem').textContent = answer.body.error || 'No card could be dealt';
      return;
    }
    history.replaceState(null, '', `/#t=${answer.body.token}`);
    startStream(`/cards/${answer.body.token}/events`);
    showCard(answer.body, `Card ${answer.body.serial}, on this phone`);
  }

  // The card this browser was dealt in this game, back when the page opens
  // without its link (a closed tab, the join code scanned again): once a
  // game, and not over a card the page was opened for.
  let restoring = null;
  function restoreDealt() {
    if (card || !game.ready || params.get('serial') || restoring === Keep.gameKey(game)) return;
    restoring = Keep.gameKey(game);
    const kept = Keep.dealt(game);
    if (!kept) return;
    followToken(kept.token).then((found) => {
      if (!found) {
        Keep.forgetDealt(game);
        $('join-problem').textContent = '';
        return;
      }
      history.replaceState(null, '', `/#t=${kept.token}`);
      startStream(`/cards/${encodeURIComponent(kept.token)}/events`);
    });
  }

  async function claim() {
    if (!card) return;
    $('bingo').disabled = true;
    $('verdict').textContent = 'Checking\u2026';
    const body = card.token ? { token: card.token } : { serial: card.serial };
    const answer = await getJson('/claims', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    $('bingo').disabled = false;
    if (answer.body.verdict && answer.body.text) {
      showVerdict(answer.body, game.stage?.stage);
    } else {
      $('verdict').textContent = answer.body.text || answer.body.error || `No verdict (${answer.status})`;
    }
  }

  // One stream at a time: the game's, or the card's once the page holds a
  // dealt one (the same events and its verdicts).
  let streaming = null;
  let stopStream = null;
  function startStream(path) {
    if (streaming === path) return;
    if (streaming && !path.startsWith('/cards/')) return;
    if (stopStream) stopStream();
    streaming = path;
    stopStream = G.follow(path, [...G.TYPES, 'verdict', 'verdicts'], onEvent, onConnection);
  }

  // "Another card" leaves a printed card at once; a dealt one only when
  // the player says so in the page's own dialog, since nothing else on the
  // phone holds it.
  function leave() {
    if (!card || !card.token) {
      location.href = '/';
      return;
    }
    $('leave-why').textContent = `Card ${card.serial} was dealt to this phone. ` +
      'Once you leave it, this phone cannot open it again.';
    $('leave-dialog').showModal();
  }

  function leaveDealt() {
    Keep.forgetDealt(game);
    location.href = '/';
  }

  $('follow-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const serial = $('serial').value.trim();
    if (serial) followSerial(serial);
  });
  $('play').addEventListener('click', deal);
  $('bingo').addEventListener('click', claim);
  $('leave').addEventListener('click', leave);
  $('keep-card').addEventListener('click', () => $('leave-dialog').close());
  $('leave-card').addEventListener('click', leaveDealt);
  $('card-body').addEventListener('click', (event) => {
    const td = event.target.closest('td');
    if (td) tap(td);
  });
  $('card-body').addEventListener('keydown', (event) => {
    const td = event.target.closest('td');
    if (td && (event.key === 'Enter' || event.key === ' ')) {
      event.preventDefault();
      tap(td);
    }
  });
  $('mark-by-tap').addEventListener('change', drawCard);
  Keep.rememberSwitch($('mark-by-tap'), 'tallumo-mark-by-tap', false);
  Keep.rememberSwitch($('vibrate'), 'tallumo-vibrate', true);
  Keep.rememberSwitch($('sound'), 'tallumo-sound', true);
  Keep.rememberSwitch($('speak'), 'tallumo-speak', false);
  // Audio starts only from a tap: the player's first one wakes it.
  const wake = () => { if ($('sound').checked) Alerts.wakeAudio(); };
  document.addEventListener('pointerdown', wake, { once: true });
  document.addEventListener('keydown', wake, { once: true });
  $('sound').addEventListener('change', wake);

  (async () => {
    const token = tokenOfHash() || params.get('t');
    if (token) {
      if (await followToken(token)) {
        startStream(`/cards/${encodeURIComponent(token)}/events`);
        return;
      }
      history.replaceState(null, '', '/');
    }
    startStream('/events');
    const serial = params.get('serial');
    if (serial) {
      $('serial').value = serial;
      followSerial(serial);
    }
  })();
})();
