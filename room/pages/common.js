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
  // Gives the function that stops following.
  function follow(path, types, onEvent, onConnection) {
    let lastId = null;
    let source = null;
    let stopped = false;
    const open = () => {
      if (stopped) return;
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
    return () => { stopped = true; source.close(); };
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

  // Whether a mask is a whole row, column or diagonal of a size x size card.
  function lineKind(mask, size) {
    if (size < 2 || mask.length !== size) return null;
    const all = (holds) => mask.every(([col, row]) => holds(col, row));
    if (all((col, row) => row === mask[0][1])) return 'row';
    if (all((col) => col === mask[0][0])) return 'column';
    if (all((col, row) => col === row) || all((col, row) => col === size - 1 - row)) return 'diagonal';
    return null;
  }

  const MOST_PICTURES = 4;

  // What to show of a stage's ways to win: a row, a column and a diagonal
  // when there are such lines among them, then the other masks spread
  // evenly over their order, up to four; and the words that say what wins.
  // The board window (caller/window/pattern_picture.cpp) shows the same.
  function patternShown(masks, size) {
    if (!masks.length) return { pictures: [], words: '' };
    if (masks.length === 1) {
      const cells = masks[0].length;
      return { pictures: masks, words: cells === size * size ? 'every cell' : `the ${cells} cells shown` };
    }
    const pictures = [];
    const kinds = [];
    for (const kind of ['row', 'column', 'diagonal']) {
      const found = masks.find((mask) => lineKind(mask, size) === kind);
      if (!found) continue;
      pictures.push(found);
      kinds.push(kind);
    }
    const others = masks.filter((mask) => lineKind(mask, size) === null);
    const taken = Math.min(MOST_PICTURES - pictures.length, others.length);
    for (let i = 0; i < taken; i++) pictures.push(others[Math.floor(i * others.length / taken)]);
    if (!others.length) {
      const listed = kinds.length === 1 ? kinds[0]
        : `${kinds.slice(0, -1).join(', ')} or ${kinds[kinds.length - 1]}`;
      return { pictures, words: `any ${listed}` };
    }
    let words = `any of ${masks.length} ways`;
    if (pictures.length < masks.length) words += `, ${pictures.length} shown`;
    return { pictures, words };
  }

  // The stage's ways to win as small cards side by side, the cells of each
  // lit, with the words under them; one picture, named by the words.
  function drawPattern(element, stage, size) {
    element.replaceChildren();
    const shown = patternShown(stage ? stage.masks : [], size);
    element.hidden = !shown.pictures.length;
    if (!shown.pictures.length) return;
    element.style.setProperty('--size', size);
    element.setAttribute('aria-label', `Pattern: ${shown.words}`);
    const cards = document.createElement('span');
    cards.className = 'pattern-cards';
    for (const mask of shown.pictures) {
      const card = document.createElement('span');
      card.className = 'pattern-card';
      const lit = new Set(mask.map(([col, row]) => `${col},${row}`));
      for (let row = 0; row < size; row++) {
        for (let col = 0; col < size; col++) {
          const cell = document.createElement('span');
          if (lit.has(`${col},${row}`)) cell.className = 'lit';
          card.append(cell);
        }
      }
      cards.append(card);
    }
    const words = document.createElement('span');
    words.className = 'pattern-words';
    words.textContent = shown.words;
    element.append(cards, words);
  }

  function stageText(stage) {
    return stage ? `Stage ${stage.stage + 1}: ${stage.pattern}` : 'No stage yet';
  }

  function countText(game) {
    if (!game.calls.length) return 'No ball yet';
    return `ball ${game.calls.length} of ${game.kind}`;
  }

  return { ballName, newGame, apply, follow, missing, patternShown, drawPattern, stageText, countText,
           TYPES: ['state', 'call', 'undo', 'stage', 'winners', 'end'] };
})();

if (typeof module !== 'undefined') module.exports = TallumoGame;
