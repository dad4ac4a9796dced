// The player's page: follow a printed card by its serial, or play a card
// dealt to this phone; the balls as they fall, Bingo!, and the fair draw
// checked at the end.
"use strict";

(() => {
  const G = TallumoGame;
  const $ = (id) => document.getElementById(id);
  const game = G.newGame();
  // The card followed: {serial, cells, token (dealt cards only)}.
  let card = null;
  const tapped = new Set();
  let announced = null;

  const params = new URLSearchParams(location.search);
  const tokenOfHash = () => new URLSearchParams(location.hash.slice(1)).get('t');

  function marked(number) {
    if (number === 0) return true;
    const called = game.calls.includes(number);
    return $('mark-by-tap').checked ? called && tapped.has(number) : called;
  }

  function cellName(number) {
    if (number === 0) return 'free';
    return marked(number) ? `${number} called` : String(number);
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
      td.classList.toggle('free', number === 0);
      td.setAttribute('aria-label', cellName(number));
    }
    const called = new Set(game.calls);
    const oneToGo = card && game.stage && game.stage.masks.some(
      (mask) => G.missing(card.cells, mask, called).length === 1);
    $('one-to-go').hidden = !oneToGo;
  }

  function tap(td) {
    const number = Number(td.dataset.number);
    if (!$('mark-by-tap').checked || number === 0) return;
    if (!game.calls.includes(number)) {
      $('verdict').textContent = `${number} has not been called`;
      return;
    }
    if (tapped.has(number)) tapped.delete(number); else tapped.add(number);
    markCard();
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
  }

  function announce(type, data) {
    if (type !== 'call') return;
    const name = G.ballName(data.ball, game.kind);
    if (announced === name) return;
    announced = name;
    $('announcer').textContent = name;
  }

  function onEvent(type, data) {
    if (type === 'verdict') {
      $('verdict').textContent = data.text;
      return;
    }
    if (type === 'verdicts') return;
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
      $('join-problem').textContent = answer.body.error || `No card ${serial}`;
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
    const answer = await getJson('/cards', { method: 'POST' });
    $('play').disabled = false;
    if (!answer.ok) {
      $('join-problem').textContent = answer.body.error || 'No card could be dealt';
      return;
    }
    history.replaceState(null, '', `/#t=${answer.body.token}`);
    startStream(`/cards/${answer.body.token}/events`);
    showCard(answer.body, `Card ${answer.body.serial}, on this phone`);
  }

  async function claim() {
    if (!card) return;
    $('bingo').disabled = true;
    $('verdict').textContent = 'Checking\u2026';
    const body = card.token ? { token: card.token } : { serial: card.serial };
    const answer = await getJson('/claims', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
    $('bingo').disabled = false;
    $('verdict').textContent = answer.body.text || answer.body.error || `No verdict (${answer.status})`;
  }

  let streaming = null;
  function startStream(path) {
    if (streaming) return;
    streaming = path;
    G.follow(path, [...G.TYPES, 'verdict', 'verdicts'], onEvent, onConnection);
  }

  $('follow-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const serial = $('serial').value.trim();
    if (serial) followSerial(serial);
  });
  $('play').addEventListener('click', deal);
  $('bingo').addEventListener('click', claim);
  $('leave').addEventListener('click', () => { location.href = '/'; });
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
  $('mark-by-tap').addEventListener('change', () => {
    localStorage.setItem('tallumo-mark-by-tap', $('mark-by-tap').checked ? '1' : '');
    drawCard();
  });
  $('mark-by-tap').checked = localStorage.getItem('tallumo-mark-by-tap') === '1';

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
