import { beforeEach, expect, test } from 'vitest';
import type { Client } from '../core/records';
import { THEME_KEY, storedTheme, useAppStore } from './store';

const client = (id: string, nom: string) => ({ id, nom }) as Client;

beforeEach(() => {
  localStorage.clear();
  useAppStore.getState().resetBusinessData();
});

test('add appends, update replaces by id, remove drops by id', () => {
  const s = () => useAppStore.getState();
  s().setClients([client('a', 'A'), client('b', 'B')]);
  s().addClient(client('c', 'C'));
  s().updateClient(client('b', 'B2'));
  s().removeClient('a');
  expect(s().clients.map((c) => `${c.id}:${c.nom}`)).toEqual(['b:B2', 'c:C']);
});

test('resetBusinessData empties the lists, the profile and the figures', () => {
  const s = () => useAppStore.getState();
  s().setClients([client('a', 'A')]);
  s().setProfil({ nom: 'X' } as never);
  s().setStats({ ca: 1 });
  s().resetBusinessData();
  expect([s().clients, s().devis, s().factures, s().chantiers, s().produits, s().achats]).toEqual([[], [], [], [], [], []]);
  expect(s().profil).toBeNull();
  expect(s().stats).toBeNull();
});

test('toggleTheme flips and stores the theme; the stored one is read back', () => {
  const s = () => useAppStore.getState();
  const start = s().theme;
  s().toggleTheme();
  expect(s().theme).not.toBe(start);
  expect(localStorage.getItem(THEME_KEY)).toBe(s().theme);
  expect(storedTheme()).toBe(s().theme);
  localStorage.setItem(THEME_KEY, 'bleu');
  expect(storedTheme()).toBe('light');
});

test('toggleSidebar', () => {
  const before = useAppStore.getState().sidebarCollapsed;
  useAppStore.getState().toggleSidebar();
  expect(useAppStore.getState().sidebarCollapsed).toBe(!before);
});
