// The board for the hall's TV: every number with the called ones lit, the
// last ball, the count, the stage and its pattern, and how to join.
"use strict";

(() => {
  const G = TallumoGame;
  const $ = (id) => document.getElementById(id);
  const game = G.newGame();
  let drawnKind = null;

  // 75: five rows B I N G O of 15; 80 and 90: rows of ten.
  function drawBoard() {
    const board = $('board');
    board.replaceChildren();
    const body = document.createElement('tbody');
    const perRow = game.kind === 75 ? 15 : 10;
    for (let first = 1; first <= game.kind; first += perRow) {
      const tr = document.createElement('tr');
      if (game.kind === 75) {
        const th = document.createElement('th');
        th.scope = 'row';
        th.textContent = 'BINGO'[(first - 1) / 15];
        tr.append(th);
      }
      for (let ball = first; ball < first + perRow && ball <= game.kind; ball++) {
        const td = document.createElement('td');
        td.id = `ball-${ball}`;
        td.textContent = String(ball);
        tr.append(td);
      }
      body.append(tr);
    }
    board.append(body);
    drawnKind = game.kind;
  }

  function show() {
    if (drawnKind !== game.kind) drawBoard();
    const called = new Set(game.calls);
    for (let ball = 1; ball <= game.kind; ball++) {
      const td = $(`ball-${ball}`);
      td.classList.toggle('lit', called.has(ball));
      td.setAttribute('aria-label', called.has(ball) ? `${ball} called` : String(ball));
    }
    const last = game.calls[game.calls.length - 1];
    $('last-ball').textContent = last ? G.ballName(last, game.kind) : '–';
    $('count').textContent = G.countText(game);
    $('stage').textContent = G.stageText(game.stage);
    G.drawPattern($('pattern'), game.stage, game.size);
    showWinners();
  }

  // The current stage's winners, newest first, every one of them: the list
  // scrolls in its own place rather than cover the way to join. Then the end.
  function showWinners() {
    const current = game.winners.filter((w) => game.stage && w.stage === game.stage.stage);
    const list = $('winners');
    list.replaceChildren();
    for (const winner of current.reverse()) {
      const li = document.createElement('li');
      const serial = document.createElement('strong');
      serial.textContent = winner.serial;
      li.append(serial, ` at ball ${winner.call}`);
      list.append(li);
    }
    list.hidden = current.length === 0;
    $('game-end').textContent = game.ended ? 'The game has ended' : current.length ? 'Bingo!' : '';
  }

  $('join-url').textContent = `${location.protocol}//${location.host}/`;
  G.follow('/events', G.TYPES, (type, data) => { if (G.apply(game, type, data)) show(); },
           (up) => { $('connection').textContent = up ? '' : 'Reconnecting\u2026'; });
  show();
})();
