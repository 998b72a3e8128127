// The long-table rows live in the kit now; kept here for the pages that import them from this place.
export { SpacerRow, useVirtualRows } from '../../kit/virtualRows';
