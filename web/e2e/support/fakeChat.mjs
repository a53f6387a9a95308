// A loopback stand-in for a chat-completion service: each request to
// .../chat/completions is answered by `reply(requestBody, index)`, which
// returns the message content (text), or {status, body} for a failure.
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
      } catch {}
      const index = requests.length;
      requests.push({ url: req.url, headers: req.headers, body: parsed });
      const answer = await reply(parsed, index);
      if (answer && typeof answer === 'object' && 'status' in answer) {
        res.writeHead(answer.status, { 'content-type': 'application/json' });
        return res.end(typeof answer.body === 'string' ? answer.body : JSON.stringify(answer.body ?? {}));
      }
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ id: `c${index}`, object: 'chat.completion', created: 1, model: 'fake-model-1', choices: [{ index: 0, message: { role: 'assistant', content: answer }, finish_reason: 'stop' }] }));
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
