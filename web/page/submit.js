// The "提交" button of a page opened under a panel's invitation (/p/CODE/ on the panel's intake server):
// it sends the data file the form would export to that server and shows what the panel's check found,
// with the receipt. Nothing is sent until the expert presses it; a page opened elsewhere has no button.

import { addCommand, currentDataFile } from './app.js';

const underInvitation = /^\/p\/[a-z2-7]{26}\/(index\.html)?$/.test(location.pathname);

// The receipt's area below the window, made on the first submission; every text goes in as text.
function receiptArea() {
  let area = document.getElementById('receipt');
  if (!area) {
    area = document.createElement('section');
    area.id = 'receipt';
    area.className = 'receipt';
    area.setAttribute('role', 'status');
    area.setAttribute('aria-label', '提交结果');
    document.body.append(area);
  }
  area.replaceChildren();
  return area;
}

function line(area, tag, text) {
  const element = document.createElement(tag);
  element.textContent = text;
  area.append(element);
  return element;
}

function link(area, text, href) {
  const paragraph = document.createElement('p');
  const anchor = document.createElement('a');
  anchor.href = href;
  anchor.textContent = text;
  paragraph.append(anchor);
  area.append(paragraph);
}

function showReceipt(receipt) {
  const area = receiptArea();
  if (receipt.ok) {
    line(area, 'p', receipt.already_stored ? '这份表格先前已经提交过，检查通过。' : '已提交，内容检查通过。');
  } else {
    line(area, 'p', `已提交，但内容检查发现 ${receipt.faults.length} 处问题；请改正后再提交一次，评审以最新的一次为准：`);
    const list = document.createElement('ul');
    for (const fault of receipt.faults) {
      const item = document.createElement('li');
      item.textContent = fault.label ? `${fault.label}：${fault.message}` : fault.message;
      list.append(item);
    }
    area.append(list);
  }
  line(area, 'p', `回执号：${receipt.receipt}`);
  link(area, '查看回执和推荐表（PDF）', `../../r/${receipt.receipt}`);
  area.scrollIntoView({ block: 'nearest' });
}

function showFailure(text) {
  line(receiptArea(), 'p', text).className = 'receipt-failed';
}

async function submit(button) {
  button.disabled = true;
  try {
    const { bytes } = await currentDataFile();
    const response = await fetch('submissions', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream' },
      body: bytes,
    });
    const answer = await response.json().catch(() => ({}));
    if (response.status === 201 || response.status === 200) {
      showReceipt(answer);
    } else {
      showFailure(answer.error || `提交失败（服务器答复 ${response.status}），表格没有保存；请稍后再试。`);
    }
  } catch (offline) {
    showFailure('无法连接评审组的服务器，表格没有提交；请检查网络后再试。填写的内容保存在本机，不会丢失。');
  } finally {
    button.disabled = false;
  }
}

if (underInvitation) {
  addCommand('提交', (event) => submit(event.currentTarget));
}
