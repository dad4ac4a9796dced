// What the player's page and the board share: the game as its events tell
// it, the balls' names, and the event stream that resumes where it left off.
"use strict";

const TallumoGame = (() => {
  const LETTERS = 'BINGO';

  // "B 7" in a 75-ball game, "7" otherwise.
  function ballName(ball, kind) {
    if (kind !== 75) return String(ball);
    return `${LETTERS[Math.floor((ball - 1) / 15)]} ${ball}`;
  }

  // The game so far, changed by each event.
  function newGame() {
    return { ready: false, kind: 75, draw: 'typed', commitment: null, size: 5, calls: [],
             stage: null, winners: [], ended: false, seed: null, id: null };
  }

  // The id of the event's game; null when it tells none (a room not told
  // its game yet).
  function gameIdOf(type, data) {
    if (data.game) return data.game.id;
    if (type === 'state' && data.ready) return data.commitment ?? 'typed';
    return null;
  }

  // A page sees a new game as `game.id` changing: it is then started
  // afresh, nothing of the last game kept.
  function apply(game, type, data) {
    const id = gameIdOf(type, data);
    if (id !== null && game.id !== null && id !== game.id) Object.assign(game, newGame());
    if (id !== null) game.id = id;
    switch (type) {
      case 'state': Object.assign(game, newGame(), data, { id: game.id }); break;
      case 'call':
        if (game.calls.includes(data.ball)) return false;
        game.calls.push(data.ball);
        break;
      case 'undo': if (game.calls[game.calls.length - 1] === data.ball) game.calls.pop(); break;
      case 'stage': game.stage = data; break;
      case 'winners':
        for (const winner of data.winners) game.winners.push({ ...winner, stage: data.stage });
        break;
      case 'end': game.ended = true; game.seed = data.seed; break;
      default: return false;
    }
    return true;
  }

  // Follows `path`: `onEvent(type, data)` for each event in order, and
  // `onConnection(true|false)` as the stream comes and goes. The browser's
  // EventSource comes back by itself with Last-Event-ID; when it gives up
  // (an error answer, a full room), a new one starts after the last id.
  function follow(path, types, onEvent, onConnection) {
    let lastId = null;
    let source = null;
    const open = () => {
      const url = lastId === null ? path : `${path}?after=${encodeURIComponent(lastId)}`;
      source = new EventSource(url);
      source.onopen = () => onConnection(true);
      source.onerror = () => {
        onConnection(false);
        if (source.readyState === EventSource.CLOSED) setTimeout(open, 2000);
      };
      for (const type of types) {
        source.addEventListener(type, (event) => {
          if (event.lastEventId !== '') lastId = event.lastEventId;
          onEvent(type, JSON.parse(event.data));
        });
      }
    };
    open();
  }

  // The cells a mask needs that are not covered: numbers neither called nor free.
  function missing(cells, mask, called) {
    const numbers = [];
    for (const [col, row] of mask) {
      const number = cells[row]?.[col];
      if (number && !called.has(number)) numbers.push(number);
    }
    return numbers;
  }

  // A small drawing of the stage's first mask, cells lit, for people to see.
  function drawPattern(element, stage, size) {
    element.replaceChildren();
    if (!stage || !stage.masks.length) return;
    element.style.setProperty('--size', size);
    const lit = new Set(stage.masks[0].map(([col, row]) => `${col},${row}`));
    for (let row = 0; row < size; row++) {
      for (let col = 0; col < size; col++) {
        const cell = document.createElement('span');
        if (lit.has(`${col},${row}`)) cell.className = 'lit';
        element.append(cell);
      }
    }
  }

  function stageText(stage) {
    return stage ? `Stage ${stage.stage + 1}: ${stage.pattern}` : 'No stage yet';
  }

  function countText(game) {
    if (!game.calls.length) return `No ball yet, of ${game.kind}`;
    return `ball ${game.calls.length} of ${game.kind}`;
  }

  return { ballName, newGame, apply, follow, missing, drawPattern, stageText, countText,
           TYPES: ['state', 'call', 'undo', 'stage', 'winners', 'end'] };
})();
