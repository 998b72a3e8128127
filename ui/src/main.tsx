import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { BrowserRouter } from 'react-router';
import '../assets/styles.css';
import { App } from '../frame/App';
import { AuthProvider } from '../frame/auth';
import { applyMainColour } from '../frame/colours';
import { applyThemeMarker, storedTheme } from '../frame/store';

// The stored colour and theme come first, so that nothing is ever drawn in the wrong ones.
applyMainColour();
applyThemeMarker(storedTheme());

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <BrowserRouter>
        <AuthProvider>
          <App />
        </AuthProvider>
      </BrowserRouter>
    </StrictMode>,
  );
}
