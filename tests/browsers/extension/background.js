// One conversation with the native-messaging host, the way the real extension's script holds
// one. Each step goes on only when the previous reply was right, so the record the host keeps
// shows how far it got:
//   1. {"type": "sync"}; the reply carries the account and the pick the app wrote.
//   2. The reply's account back with "accountAt" one later, the pick's source as "source" (the
//      skin now shown) and the pick's "at" as "seenAt".
//   3. When the second reply carries the new "accountAt", the same account and the same pick:
//      "onChartAt" set to that "accountAt".
//   4. Then a plain sync every half second on the same connection until a reply carries another
//      pick (the app picked again), and disconnect, which must end the host.
const api = globalThis.browser ?? globalThis.chrome;
const hostName = "com.lumavesper.app.extension";

function sameJson(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

function isSyncReply(reply) {
  return reply !== null && typeof reply === "object" && reply.type === "sync"
    && typeof reply.accountAt === "number" && "account" in reply && "pick" in reply;
}

function converse() {
  const port = api.runtime.connectNative(hostName);
  let step = 1;
  let first = null;
  let poll = null;
  const stop = () => {
    if (poll !== null)
      clearInterval(poll);
    poll = null;
    port.disconnect();
  };
  port.onDisconnect.addListener(() => {
    if (poll !== null)
      clearInterval(poll);
    poll = null;
  });
  port.onMessage.addListener((reply) => {
    if (!isSyncReply(reply)) {
      stop();
      return;
    }
    if (step === 1) {
      const pick = reply.pick;
      if (!pick || typeof pick !== "object" || !pick.source || typeof pick.at !== "number") {
        stop();
        return;
      }
      first = reply;
      step = 2;
      port.postMessage({
        type: "sync",
        accountAt: reply.accountAt + 1,
        account: reply.account,
        seenAt: pick.at,
        source: pick.source,
      });
    } else if (step === 2) {
      const right = reply.accountAt === first.accountAt + 1 && sameJson(reply.account, first.account)
        && sameJson(reply.pick, first.pick);
      if (!right) {
        stop();
        return;
      }
      step = 3;
      port.postMessage({ type: "sync", onChartAt: reply.accountAt });
    } else if (step === 3) {
      step = 4;
      poll = setInterval(() => port.postMessage({ type: "sync" }), 500);
    } else if (!sameJson(reply.pick, first.pick)) {
      stop();
    }
  });
  port.postMessage({ type: "sync" });
}

converse();
