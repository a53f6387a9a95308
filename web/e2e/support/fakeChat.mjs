// A loopback stand-in for a chat-completion service: each request to
// .../chat/completions is answered by `reply(requestBody, index)`, which
// returns the message content (text), or {status, body} for a failure.
// `requests[i].dropped` tells a request its caller hung up on.
import http from 'node:http';

export async function startFakeChat(reply) {
  const requests = [];
  const server = http.createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', async () => {
      let parsed = null;
      try {
        parsed = JSON.parse(body);
      } catch {
        // Not JSON: the request is kept with no body.
      }
      const index = requests.length;
      const request = { url: req.url, headers: req.headers, body: parsed, dropped: false };
      requests.push(request);
      // The caller hung up before the answer: the request was cancelled.
      res.on('close', () => {
        if (!res.writableFinished) request.dropped = true;
      });
      const answer = await reply(parsed, index);
      if (request.dropped) return;
      if (answer && typeof answer === 'object' && 'status' in answer) {
        res.writeHead(answer.status, { 'content-type': 'application/json' });
        return res.end(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {}));
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(
        JSON.stringify({
          id: `c${index}`,
          object: 'chat.completion',
          created: 1,
          model: 'fake-model-1',
          choices: [{ index: 0, message: { role: 'assistant', content: answer }, finish_reason: 'stop' }],
        }),
      );
    });
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  // A test that fails before its close must not keep the run alive.
  server.unref();
  const close = () =>
    new Promise((r) => {
      server.close(r);
      server.closeAllConnections();
    });
  return { url: `http://127.0.0.1:${server.address().port}/v1`, requests, close };
}

/** The bookmark ids (36-character) named in a request's messages, in order, without repeats. */
export function idsIn(body) {
  const text = JSON.stringify(body?.messages ?? []);
  return [...new Set(text.match(/[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}/g) ?? [])];
}

/**
 * A slow service the test controls: each request waits until release(),
 * then is answered by `answer(body, index)`.
 */
export function heldReplies(answer) {
  let open;
  const opened = new Promise((resolve) => (open = resolve));
  return {
    reply: async (body, index) => {
      await opened;
      return answer(body, index);
    },
    release: () => open(),
  };
}

/** What the request asks for, read from its system prompt: "title", "tags" or "other". */
export function askedFor(body) {
  const system = String(body?.messages?.find((m) => m.role === 'system')?.content ?? '').toLowerCase();
  if (system.includes('tag') || system.includes('标签')) return 'tags';
  if (system.includes('title') || system.includes('标题')) return 'title';
  return 'other';
}
