// The list builder's side of the page, in a worker of its own so that a
// large dictionary never holds the page up. The page posts the dropped
// file and the builder's arguments; the worker posts how far the builder
// has read the file, then what the builder said and the lists it made and
// kept, or the error that stopped it (errors cross to the page as they are).
'use strict';

// At most about a hundred reports of the reading, the last at its end.
function reportReading(builder, path, total) {
  const node = builder.FS.lookupPath(path).node;
  const reads = node.stream_ops;
  let reported = 0;
  node.stream_ops = {
    ...reads,
    read(stream, buffer, offset, length, position) {
      const count = reads.read(stream, buffer, offset, length, position);
      const read = position + count;
      if (read - reported >= total / 100 || (read === total && reported !== total)) {
        reported = read;
        postMessage({ read, total });
      }
      return count;
    },
  };
}

// zephran-lists run on the dictionary as on the command line, in the
// dictionary's folder, into a folder "lists" there.
async function build({ file, name, builderArguments, listNames }) {
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    return { unreadable: error };
  }
  const said = [];
  let status = 0;
  const builder = await ZephranLists({
    print: (line) => said.push(line),
    printErr: (line) => said.push(line),
    onExit: (code) => { status = code; },
  });
  builder.FS.mkdir('/dictionaries');
  builder.FS.chdir('/dictionaries');
  builder.FS.mkdir('lists');
  try {
    builder.FS.writeFile(name, bytes);
    reportReading(builder, name, bytes.length);
    builder.callMain(builderArguments);
  } catch (thrown) {
    said.push(String(thrown));
    status = 1;
  }
  if (status !== 0) return { said, status };
  const files = {};
  for (const list of listNames) files[list] = builder.FS.readFile(`/dictionaries/lists/${list}`);
  return { said, status, lists: { dictionary: file.name, files } };
}

// The lists kept for the next visit, or the error that kept them out.
async function keep(lists) {
  try {
    await store.save(lists);
    return undefined;
  } catch (error) {
    return error;
  }
}

onmessage = async (event) => {
  let result;
  try {
    result = await build(event.data);
    if (result.lists) result.notKept = await keep(result.lists);
  } catch (error) {
    result = { failed: error };
  }
  const lists = Object.values(result.lists?.files ?? {}).map((list) => list.buffer);
  postMessage({ done: result }, lists);
};
